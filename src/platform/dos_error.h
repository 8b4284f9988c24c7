// The DOS error numbers that the run-time error report and the exit code
// carry, and the kinds of file operation that decide which one a host error is.
#pragma once

constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosReadPastEnd = 100;
constexpr int kDosDiskFull = 101;
constexpr int kDosWriteProtected = 150;
constexpr int kDosDriveNotReady = 152;
constexpr int kDosWriteFault = 160;
constexpr int kDosReadFault = 161;
constexpr int kDosGeneralFailure = 162;

enum class FileOp { OpenInput, Read, EndOfFile, Create, Write, Close };
