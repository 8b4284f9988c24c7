// The host errors that the test build injects, described without any host's
// numbers: what went wrong, on what kind of operation. Each host's file turns
// a description into the error value that host gives for it, so that every
// host runs the same table of injected faults.
#pragma once

#include <string>

// The kinds of file operation of a run.
enum class FaultOp { OpenInput, Read, EndOfFile, CloseInput, Create, Write, CloseBulletin };

// What a host error says happened.
enum class HostFault {
  NotFound,       // no such file (or, on a create, no such directory)
  NotADirectory,  // a component of the path is not a directory
  AccessDenied,
  IsADirectory,      // a directory where a file was wanted
  TooManyOpenFiles,  // the process has no handle left
  FileTableFull,     // the system has none left
  NoDevice,          // the device or medium is not there
  IoError,           // the device failed
  Overflow,          // a position or size that cannot be represented
  ReadOnlyFileSystem,
  NoSpace,        // the disk is full
  QuotaExceeded,  // the user's share of the disk is used up
  FileTooLarge,   // past the largest file the process may write
};

// The host's error value for `fault` met by an operation of kind `op`: an
// errno value, or a Windows error code.
long HostErrorFor(HostFault fault, FaultOp op);
// What the tools print for that error on this host: strerror's text, or
// Windows' message without its full stop.
std::string HostErrorText(HostFault fault, FaultOp op);
// The error value's name on this host, for a test's trace.
std::string HostErrorName(long error);
