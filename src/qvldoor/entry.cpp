// qvldoor: the pledge door. A board starts it on a caller's connection with a
// drop file; the caller sees the pledge bulletin, pledges to a door that needs
// it, and sees the new totals at once.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "platform/connection.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/tool_console.h"
#include "platform/tool_files.h"
#include "qvldoor/charset.h"
#include "qvldoor/door.h"
#include "qvldoor/entry.h"
#include "qvldoor/screens.h"
#include "qvldoor/sysop_log.h"
#include "text/cp437_text.h"
#include "text/help_lines.h"

namespace {

int Fail(SysopLog& log, const std::string& message) {
  TellSysop(log, message);
  return kDoorMisused;
}

// The drop file by its name in any case, as DOS boards name them.
std::string FindDropFile(const std::string& path) {
  if (PathExists(path)) return path;
  std::string dir = ParentOf(path);
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> names;
  if (ListNames(dir, names).ok())
    for (const std::string& found : names)
      if (EqualIgnoringAsciiCase(found, name)) return JoinPath(dir, found);
  return path;
}

// The most of a drop file the door reads: a drop file is small, whatever a
// board writes into it.
constexpr size_t kDropFileLimit = 65536;

// The drop file's bytes, refused without waiting when it is not a file.
Status ReadDropFile(const std::string& path, std::string& bytes) {
  uint64_t size = 0;
  bool notAFile = false;
  Status read = ReadFileHead(path, kDropFileLimit, bytes, size, notAFile);
  if (notAFile)
    return Failure("cannot read the drop file: " + read.message +
                   ", not a file: a drop file is a file the board writes before it starts the door");
  if (!read.ok()) return Failure("cannot read the drop file: " + read.message, read.hostError);
  if (size > bytes.size()) return Failure(path + " is " + std::to_string(size) + " bytes: no drop file is that large");
  return Done();
}

// CLI11 writes each description on one line, however long.
struct HelpFormatter : CLI::Formatter {
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    return FitHelpLines(CLI::Formatter::make_help(app, std::move(name), mode), 80);
  }
};

// How long the door tries to reach a board that listens for it.
constexpr int kConnectMilliseconds = 10000;

// [HOST:]PORT, the host 127.0.0.1 when it is left out; an IPv6 address in
// brackets ([::1]:2323). False when the port is no number from 1 to 65535.
bool SplitBoardAddress(const std::string& text, std::string& host, std::string& port) {
  host = "127.0.0.1";
  port = text;
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return false;
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  long number = std::stol(port);
  return number >= 1 && number <= 65535;
}

// A connection that failed in the call (no hang-up): said for the sysop,
// and the door's exit code says it too, unless it already tells of worse.
int AfterConnectionFailure(SysopLog& log, const Connection& connection, int code) {
  if (connection.failure.empty()) return code;
  TellSysop(log, "the caller's connection failed: " + connection.failure);
  return code == kSessionOver ? kDoorMisused : code;
}

int RunCall(const std::string& dropFile, const std::string& drive, bool stdio, const std::string& charsetName,
            const std::string& boardAddress, const DoorOptions& options, SysopLog& log, SessionEnd& ended);

}  // namespace

int QvldoorMain(int argc, char** givenArgv) {
  // A closed connection is a write error, not a signal that ends the door.
  InstallInterruptHandler();
  BindConsole();
  KeepFileSizeLimitFromEndingTheTool();
  // Messages the same bytes on every host, and paths in any characters (on
  // Windows a narrow main's arguments lose what the ANSI code page lacks).
  UseUtf8Console();
  std::vector<std::string> arguments = Utf8Arguments(argc, givenArgv);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  CLI::App app{"qvldoor: the pledge door; a board starts it with a drop file on a caller's connection", "qvldoor"};
  app.set_version_flag("--version", "qvldoor " QUOVALEN_VERSION);
  // The usage in lines of 80 columns, for -h, -? and DOS's /? as for --help.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,-?,--help", "Print this help message and exit");
  std::string help = "--help";
  if (argc == 2 && arguments[1] == "/?") argv[1] = help.data();
  std::string dropFile, drive = ".";
  bool stdio = false;
  DoorOptions options;
  app.add_option("DROPFILE", dropFile, "the board's drop file (DOOR32.SYS, DOOR.SYS, ...)")
      ->required()
      ->type_name("FILE");
  app.add_option("--drive", drive, "directory of the pledge drive (default: the current one)")->type_name("DIR");
  // How the door reaches the caller, besides the drop file's own word.
  app.add_flag("--stdio", stdio, "standard input and output are the connection (the board handles telnet)");
  std::string boardAddress;
  app.add_option("--connect", boardAddress, "the board's port to connect to for the call")
      ->type_name("[HOST:]PORT")
      ->check([](const std::string& text) {
        std::string host, port;
        return SplitBoardAddress(text, host, port) ? std::string()
                                                   : "give --connect a port from 1 to 65535, HOST:PORT or PORT";
      });
  app.add_option("--max-pledge", options.largestPledge, "most dollars one pledge may be (default 100)")
      ->type_name("DOLLARS")
      ->check(CLI::Range(1u, 65535u));
  app.add_option("--pledges", options.pledgesPerCall, "most pledges in one call (default 3)")
      ->type_name("N")
      ->check(CLI::Range(1, 50));
  app.add_option("--idle", options.idleSeconds, "seconds without a key before the door closes (default 300)")
      ->type_name("SECONDS")
      ->check(CLI::Range(1, 86400));
  app.add_option("--wait", options.lockWaitSeconds,
                 "seconds to wait for another node's pledge or a qvltool edit to finish (default 10)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0, 3600));
  std::string charsetName;
  app.add_option("--charset", charsetName,
                 "the callers' character set: cp437, utf8 or ascii (default: cp437 for ANSI callers, ascii for the "
                 "others)")
      ->type_name("SET")
      ->check([](const std::string& name) {
        Charset ignored;
        return CharsetNamed(name, ignored) ? std::string() : "the character set must be cp437, utf8 or ascii";
      });
  std::string logFile;
  app.add_option("--log", logFile, "the sysop's log (default: the drive's QVLDOOR.LOG)")->type_name("FILE");
  try {
    app.parse(argc, argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {  // --help, --version
      app.exit(e);
      return kSessionOver;
    }
    // The sysop's own command line, tried at a terminal before any board
    // runs it: said on standard error whatever it is (no caller is on it
    // yet, and the words hold no path), and in the log.
    SysopLog log = StartSysopLog(logFile, drive);
    log.standardError = true;
    TellSysop(log, std::string(e.what()) + "; `qvldoor --help` lists the options");
    return kDoorMisused;
  }

  SysopLog log = StartSysopLog(logFile, drive);
  SessionEnd ended = SessionEnd::None;
  int code = RunCall(dropFile, drive, stdio, charsetName, boardAddress, options, log, ended);
  if (log.began) LogCallEnds(log, code, ended);
  return code;
}

namespace {

// The call from its drop file: the exit code, and how the session ended.
int RunCall(const std::string& dropFile, const std::string& drive, bool stdio, const std::string& charsetName,
            const std::string& boardAddress, const DoorOptions& options, SysopLog& log, SessionEnd& ended) {
  if (stdio && !boardAddress.empty())
    return Fail(log, "--stdio and --connect each name the caller's connection: give the one the board uses");
  std::string path = FindDropFile(dropFile);
  std::string bytes;
  Status read = ReadDropFile(path, bytes);
  if (!read.ok()) return Fail(log, read.message);
  DropInfo caller;
  size_t slash = path.find_last_of("/\\");
  Status parsed = ParseDropFile(bytes, caller, slash == std::string::npos ? path : path.substr(slash + 1));
  if (!parsed.ok()) return Fail(log, path + ": " + parsed.message);
  LogCallBegins(log, caller);

  Connection connection;
  bool telnet = false;
  bool door32 = caller.form == "DOOR32.SYS";
  Status opened;
  if (!boardAddress.empty()) {
    // The board listens for the door and relays the call itself, telnet
    // and all (WWIV's %Z, ENiGMA½'s {srvPort}): plain bytes on that port.
    std::string host, port;
    SplitBoardAddress(boardAddress, host, port);
    opened = ConnectToBoard(host, port, kConnectMilliseconds, connection);
    if (!opened.ok())
      return Fail(log,
                  "cannot connect to the board at " + (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                      ":" + port + ": " + opened.message +
                      "; --connect takes the port the board listens on for this call (WWIV's %Z, ENiGMA's {srvPort})");
  } else if (stdio) {
    opened = OpenStdioConnection(connection);
  } else if (caller.comm == CommType::Telnet) {
    if (!caller.handleRead.ok()) return Fail(log, path + ": " + caller.handleRead.message);
    if (caller.handle < 0)
      return Fail(log, path +
                           ": DOOR32.SYS line 2 (comm or socket handle) holds '-1': the board gives no socket; run "
                           "qvldoor with --stdio where the board gives a door its standard input and output");
    opened = OpenSocketConnection(caller.handle, connection);
    telnet = true;
  } else if (caller.comm == CommType::Local && door32 && IsOpenTcpSocket(caller.handle)) {
    // Comm type 0 with the caller's socket on line 2, as boards on Linux
    // write it. A board that runs the door on a terminal of its own relays
    // the socket to it and reads the socket itself (Envy, WWIV's STDIO
    // mode): the door takes the terminal and leaves the socket alone, or
    // the keys would be split between the two. Else the call is on the
    // socket (WWIV's socket mode).
    if (CallRelayedOnStandardInput()) {
      opened = OpenStdioConnection(connection);
    } else {
      opened = OpenSocketConnection(caller.handle, connection);
      telnet = true;
    }
  } else if (caller.comm == CommType::Local) {
    opened = OpenLocalConnection(connection);
  } else {
    opened = Failure(caller.form +
                     " names a serial port: qvldoor does not drive serial ports; run it with --stdio "
                     "where the board redirects a door's standard input and output, or give it a telnet socket in "
                     "DOOR32.SYS");
  }
  if (!opened.ok()) return Fail(log, opened.message);
  CheckStandardError(log, connection);

  // A caller without ANSI (DOOR32.SYS emulation 0 "ASCII", DOOR.SYS NG or
  // 7E) may be on any terminal: 7-bit is what every one shows.
  Charset charset = caller.ansi ? Charset::Cp437 : Charset::Ascii;
  if (!charsetName.empty()) CharsetNamed(charsetName, charset);
  // The caller is told too, not left at a blank screen, and has the time to
  // read it before the board clears the screen.
  auto tellCaller = [&](bool sysopTold) {
    Session session;
    StartSession(session, connection, telnet, charset, options.idleSeconds, caller.secondsLeft);
    ShowDriveUnusable(session, caller.ansi, sysopTold);
    FinishSession(session);
    AfterConnectionFailure(log, session.hostLine.connection, kSessionOver);
    CloseConnection(connection);
    ended = session.ended;
  };

  DriveFiles files;
  std::string where = DriveDirectoryName(drive);
  Status entered = ChangeDirectory(drive);
  if (!entered.ok()) {
    tellCaller(TellSysop(log, "the drive directory " + where + " cannot be used: " + entered.message +
                                  "; give the directory that holds QVL.CTL and QVL.DAT with --drive DIR"));
    return kDoorMisused;
  }
  Status located = LocateDrive(".", files);
  if (!located.ok()) {
    tellCaller(TellSysop(log, "the drive in " + where + " cannot be used: " + located.message));
    return kDriveUnusable;
  }
  Session session;
  StartSession(session, connection, telnet, charset, options.idleSeconds, caller.secondsLeft);
  int code = RunVisit(session, caller, files, options, log);
  FinishSession(session);
  code = AfterConnectionFailure(log, session.hostLine.connection, code);
  CloseConnection(connection);
  ended = session.ended;
  return code;
}

}  // namespace
