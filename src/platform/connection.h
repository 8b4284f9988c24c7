// The caller's connection for a door: a socket the board hands over, the
// sysop's own terminal, or standard input and output. Bytes in, with a time
// limit on every wait; bytes out, whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

struct Connection {
  intptr_t in = -1;
  intptr_t out = -1;
  bool socket = false;
  bool terminal = false;  // a terminal, raw while the door runs
  bool owned = false;     // a socket the door opened itself: closed with the connection
  // What failed on the connection that was no hang-up (a failed wait, a read
  // or write error), for the sysop; empty when nothing did.
  std::string failure;
};

// The socket the board left open for the door (a descriptor on POSIX, a
// SOCKET handle on Windows); refused when the handle is not a socket.
Status OpenSocketConnection(long handle, Connection& connection);
// Whether `handle` is a TCP socket open in this process (a board that
// writes comm type 0 with the caller's socket on line 2 leaves it so).
bool IsOpenTcpSocket(long handle);
// Whether standard input is a terminal a board made for this call and
// relays the caller's socket to (Envy, WWIV's STDIO mode): the door's own
// session's terminal, the session led by the door or by the script the board
// ran it through. Never on Windows.
bool CallRelayedOnStandardInput();
// Connects to `host` (a name or an address) at `port`, where the board
// listens for its door, giving up after `waitMilliseconds`. The socket is
// the door's own: CloseConnection closes it.
Status ConnectToBoard(const std::string& host, const std::string& port, int waitMilliseconds, Connection& connection);
// The user the door runs as, for a message that says who must be able to
// write the drive.
std::string DoorUserName();
// The sysop's terminal: standard input and output, the terminal set raw
// (no echo, no line editing, no signals from keys) until CloseConnection.
Status OpenLocalConnection(Connection& connection);
// Standard input and output, where a board that handles the line itself
// runs the door. A terminal there (the pseudo-terminal a board gives a door)
// is set to give keys as typed, with no echo and no signals from keys, its
// output processing kept but for the line ends, until CloseConnection, a
// hangup or a kill request. On Windows a standard handle may be a socket or
// the console, each read as such.
Status OpenStdioConnection(Connection& connection);

enum class ReadResult { Data, TimedOut, Closed };
// Waits up to `waitMilliseconds` for bytes and reads what is there, at most
// `size`. Closed: the caller hung up (end of input, a reset), or the
// connection failed otherwise, said in `connection.failure`.
ReadResult ReadConnection(Connection& connection, unsigned char* buffer, size_t size, int waitMilliseconds,
                          size_t& got);
// On a socket: as ReadConnection, but the bytes stay on the connection, the
// next read or peek giving them again, until DiscardConnection takes them.
ReadResult PeekConnection(Connection& connection, unsigned char* buffer, size_t size, int waitMilliseconds,
                          size_t& got);
// Takes `count` bytes that a peek gave from the socket.
void DiscardConnection(Connection& connection, size_t count);
// Writes all of `bytes`, waiting at most `waitMilliseconds` for the caller to
// take them; false when the caller is gone or takes nothing in that time
// (or the write failed otherwise, said in `connection.failure`).
bool WriteConnection(Connection& connection, const std::string& bytes, int waitMilliseconds);
// Restores the terminal; the socket stays the board's, unless the door
// opened it.
void CloseConnection(Connection& connection);
