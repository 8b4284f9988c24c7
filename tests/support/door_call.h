// The board's side of a door call, for the door's end-to-end tests: a TCP
// call on 127.0.0.1 accepted, DOOR32.SYS written with the accepted socket's
// descriptor (on Windows its SOCKET handle), qvldoor started with it
// inherited; and the caller's side, a scripted telnet client that negotiates
// options at connect as terminal programs do, or a caller of the test's
// choosing that connects itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Door32 {
  int comm = 2;
  long handle = -1;  // -1: the accepted socket's descriptor
  std::string alias = "Janey";
  std::string realName = "Jane Caller";
  long user = 42;
  long minutes = 60;
  int emulation = 0;  // 0 ASCII, 1 ANSI
  long node = 3;
};
std::string Door32Text(const Door32& fields);

// The client's opening negotiation: WILL NAWS with the window size, WILL
// TTYPE, DO ECHO, DO SUPPRESS-GO-AHEAD.
extern const std::string kClientNegotiation;
// What the door answers to it when it first reads the call, at its first
// prompt: it refuses the window size and the terminal type, which it does
// not use (the echo and go-aheads it asked for itself).
extern const std::string kNegotiationAnswers;

struct DoorCall {
  int pid = -1;
  int client = -1;  // the caller's socket
  int board = -1;   // the board's end of the call, where it kept it
};

// Accepts a call, writes DOOR32.SYS into NODEn of `drive` (n the node) and starts `binary` there
// with `args` (the drop file's path is the last argument) and `env` added to an
// empty environment. The client has sent kClientNegotiation. As a board
// does, the test holds its end of the call while the door runs; once the
// door has returned it reads what is left for it and hangs up. Each call
// started below does the same unless it keeps the line for the test.
DoorCall StartCall(const std::string& binary, const std::string& drive, Door32 fields,
                   const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// POSIX hosts only: as StartCall, the board keeping its end of the call
// (`board`) to read what the caller typed after the door's last key.
DoorCall StartCallKeepingTheLine(const std::string& binary, const std::string& drive, Door32 fields,
                                 const std::vector<std::string>& args);

// Windows hosts only: as StartCall, the socket handed to the door as its
// standard input and output (`inputOnly`: as its input, output to NUL)
// instead of on line 2, where the board speaks telnet itself (the client
// sends no negotiation); `args` should hold --stdio.
DoorCall StartCallOnStandardHandles(const std::string& binary, const std::string& drive, Door32 fields,
                                    const std::vector<std::string>& args, bool inputOnly = false);

// A call as a board makes it, its drop file its own: NODEn/`name` in `drive`
// holds what `dropFile` makes of the accepted socket's descriptor, and
// `command` is run in `drive` with "{drop}" in it the drop file's path,
// "{socket}" the descriptor and "{node}" the node (the program is run as
// it is: TargetCommand is the caller's to apply). The client has sent
// kClientNegotiation.
DoorCall StartBoardCall(const std::string& drive, long node, const std::string& name,
                        const std::function<std::string(int socket)>& dropFile,
                        const std::vector<std::string>& command);

// A board's line for a caller who dials in themselves (a real telnet
// client): listening on 127.0.0.1, at `port`.
struct BoardLine {
  int listener = -1;
  int port = 0;
};
BoardLine OpenBoardLine();
// Answers the call on `line` (waiting at most `seconds` for it), closes the
// line and starts the door on the call as StartCall does. The caller is not
// ours: `client` is -1. `pid` is -1 when no one called.
DoorCall AnswerCall(BoardLine& line, const std::string& binary, const std::string& drive, Door32 fields,
                    const std::vector<std::string>& args, int seconds = 10);

void SendKeys(const DoorCall& call, const std::string& keys);
// Reads what the door sends until `until` has arrived (empty: until the call
// ends in order, the door returned and the board hung up; a reset is no such
// end), at most `seconds`; all that was read is appended.
bool ReadUntil(const DoorCall& call, std::string& got, const std::string& until, int seconds = 10);
// Hangs up: the connection closed, or reset (an RST, as a line that drops).
void HangUp(DoorCall& call, bool reset = false);
// Waits for the door to end: its exit code, or 128 + the signal. -1 after
// `seconds` (the door is then killed).
int WaitForDoor(const DoorCall& call, int seconds = 10);
// POSIX hosts only: the largest resident size the door has reached so far, in KiB.
long PeakKibNow(const DoorCall& call);
// The largest resident size the door reached, in KiB (from /proc while it
// runs), sampled until it ends; used with WaitForDoor's result in `exit`.
long PeakKibUntilEnd(const DoorCall& call, int& exit, int seconds = 20);
