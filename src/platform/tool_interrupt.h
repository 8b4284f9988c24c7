// Ctrl-C in a tool that edits a drive: before the edit holds the drive's lock
// (waiting for it, say) nothing has been changed, and Ctrl-C ends the tool at
// once; once it holds the lock the edit takes milliseconds and is finished
// whole, so Ctrl-C no longer stops it.
#pragma once

// What the tool ends with on Ctrl-C: 128 and SIGINT's number, as a POSIX
// shell reports a program that SIGINT ended, the same on every host.
constexpr int kToolInterruptedExitCode = 130;

// From here on, Ctrl-C (and Ctrl-Break on Windows) writes `line` to standard
// error and ends the tool with kToolInterruptedExitCode; a Ctrl-C that the
// parent set to be ignored (a background job, nohup) stays ignored.
void EndOnInterrupt(const char* line);

// From here to the end, Ctrl-C is ignored: the edit has begun.
void HoldInterrupts();
