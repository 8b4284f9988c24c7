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

int RunCall(const std::string& dropFile, const std::string& drive, bool stdio, const std::string& charsetName,
            const DoorOptions& options, SysopLog& log, SessionEnd& ended);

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
  std::string dropFile, drive = ".";
  bool stdio = false;
  DoorOptions options;
  app.add_option("DROPFILE", dropFile, "DOOR32.SYS or DOOR.SYS, as the board wrote it")->required()->type_name("FILE");
  app.add_option("--drive", drive, "directory of the pledge drive (default: the current one)")->type_name("DIR");
  app.add_flag("--stdio", stdio, "standard input and output are the connection (the board handles telnet)");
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
  int code = RunCall(dropFile, drive, stdio, charsetName, options, log, ended);
  if (log.began) LogCallEnds(log, code, ended);
  return code;
}

namespace {

// The call from its drop file: the exit code, and how the session ended.
int RunCall(const std::string& dropFile, const std::string& drive, bool stdio, const std::string& charsetName,
            const DoorOptions& options, SysopLog& log, SessionEnd& ended) {
  std::string path = FindDropFile(dropFile);
  std::string bytes;
  uint64_t size = 0;
  Status read = ReadDropFile(path, 65536, bytes, size);
  if (!read.ok()) return Fail(log, "cannot read the drop file: " + read.message);
  if (size > bytes.size())
    return Fail(log, path + " is " + std::to_string(size) + " bytes: no drop file is that large");
  DropInfo caller;
  Status parsed = ParseDropFile(bytes, caller);
  if (!parsed.ok()) return Fail(log, path + ": " + parsed.message);
  LogCallBegins(log, caller);

  Connection connection;
  bool telnet = false;
  bool door32 = caller.form == "DOOR32.SYS";
  Status opened;
  if (stdio) {
    opened = OpenStdioConnection(connection);
  } else if (caller.comm == CommType::Telnet) {
    if (!caller.handleRead.ok()) return Fail(log, path + ": " + caller.handleRead.message);
    if (caller.handle < 0)
      return Fail(log, path + ": DOOR32.SYS line 2 (comm or socket handle) holds '-1': the board gives no socket; run "
                  "qvldoor with --stdio where the board gives a door its standard input and output");
    opened = OpenSocketConnection(caller.handle, connection);
    telnet = true;
  } else if (caller.comm == CommType::Local && door32 && IsOpenTcpSocket(caller.handle)) {
    // Comm type 0 with the caller's socket on line 2, as some boards write it
    // on Linux: the call is on that socket.
    opened = OpenSocketConnection(caller.handle, connection);
    telnet = true;
  } else if (caller.comm == CommType::Local) {
    opened = OpenLocalConnection(connection);
  } else {
    opened = Failure(caller.form + " names a serial port: qvldoor does not drive serial ports; run it with --stdio "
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
  CloseConnection(connection);
  ended = session.ended;
  return code;
}

}  // namespace
