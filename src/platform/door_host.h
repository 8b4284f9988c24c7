// What the door asks of its host beyond the connection: whether its
// standard error would reach the caller, and whether its user may read and
// write a drive file (to tell a file it cannot write from one it cannot read).
#pragma once

#include <string>

#include "platform/connection.h"
#include "platform/status.h"

// Whether a line on standard error would be on the caller's screen: standard
// error a terminal or a console (a board's pseudo-terminal, or the sysop's own
// as the caller), a socket, or the very file of the connection's input or
// output. A closed standard error (on the null device) reaches nobody.
bool StandardErrorReachesCaller(const Connection& connection);

// Whether this user may open `path` for reading, and for writing.
bool MayRead(const std::string& path);
bool MayWrite(const std::string& path);

// How `user` is let write the drive's files `paths` (one or more, split by
// blanks) in the drive's directory `dir`: the drive's group with its write
// bit on POSIX, the files' access lists and read-only attribute on Windows.
std::string LetUserWrite(const std::string& user, const std::string& dir, const std::string& path);

// Adds `line` at the end of the log at `path` in one write, as another
// user may have planted a name there: opened for appending without waiting
// and without following a symbolic link, refused unless it is a regular
// file of one name. A new log gets the group of its directory and the mode
// of `like` (a file of the drive beside it) where there is one. Not flushed
// to the disk, nor a step of an edit: a log line is no data to keep at that
// cost, and no test of a pledge's steps counts it.
Status AppendLogLine(const std::string& path, const std::string& like, const std::string& line);
