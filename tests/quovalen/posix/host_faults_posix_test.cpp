// The real program against real faults and settings of its host: a file-size
// limit, a full disk, a bulletin that is one of the inputs, FIFOs, sockets and
// devices, DOS device names, a directory that cannot be listed, signals. Each
// case makes its condition for real; where this machine cannot (no mount, no
// strace), the test says it is skipped and why.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/bulletin_text.h"
#include "support/drive.h"
#include "support/fixtures.h"
#include "support/report.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A small tmpfs on `dir` for the length of a test, where this machine allows
// mounting one (root, and a kernel and container that let it).
class TmpfsMount {
 public:
  TmpfsMount(const std::string& dir, const std::string& options) : dir_(dir) {
    fs::create_directories(dir);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      whyNot_ = std::string("no tmpfs could be mounted here: ") + std::strerror(errno);
    }
  }
  ~TmpfsMount() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return whyNot_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string whyNot_;
};

bool MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return made;
}

class HostFaultTest : public DriveTest {};

// The plain bulletin of the single door "A", status 0, nothing pledged.
std::string OneDoorPlain() {
  std::vector<std::string> lines = PlainHeading();
  lines.push_back("  A" + Blanks(40) + "Need Pledges" + Blanks(5) + "$0" + Blanks(5) + "$0" + Blanks(5) + "$0" +
                  Blanks(2));
  lines.push_back(ShortRule());
  lines.push_back("  Totals" + Blanks(47) + Blanks(5) + "$0" + Blanks(5) + "$0" + Blanks(5) + "$0" + Blanks(2));
  return Join(lines);
}

// Past a file-size limit the write fails (EFBIG) instead of the kernel
// killing the run: disk full, reported at the write, with what fitted kept.
TEST_F(HostFaultTest, FileSizeLimitIsDiskFullAtTheWrite) {
  OneDoor();
  struct {
    const char* name;
    long long limit;
    std::string colour;
    int code;
    const char* location;
    std::string console;
    std::string file;  // the bulletin that met the limit
    size_t kept;       // the bytes of it written, all of the plain bulletin's
  } cases[] = {
      {"no byte may be written", 0, "QVLCOL.ANS", 101, kAtBlankLine, "", "OUT/QVLCOL.ANS", 0},
      {"the limit in the middle of line 3 of the plain bulletin", 200, "NUL", 101, kAtAdvertLine2,
       "OUT\\NUL          created.\r\n", "OUT/QVLPLAIN.ASC", 200},
      {"the limit at the end of line 2", 160, "NUL", 101, kAtAdvertLine2, "OUT\\NUL          created.\r\n",
       "OUT/QVLPLAIN.ASC", 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "OUT");
    fs::create_directory(dir_ / "OUT");
    Control("OUT", c.colour, "QVLPLAIN.ASC");
    auto inputs = Inputs();
    RunOptions options;
    options.fileSizeLimit = c.limit;
    RunResult result = Run(options);
    ExpectStop(result, c.code, c.location);
    EXPECT_EQ(result.err, c.console);
    EXPECT_EQ(ReadFile(dir_ / c.file), OneDoorPlain().substr(0, c.kept));
    EXPECT_EQ(Inputs(), inputs);
  }
  // A bulletin that fits the limit exactly is written whole.
  Control("OUT", "NUL", "QVLPLAIN.ASC");
  RunOptions exact;
  exact.fileSizeLimit = 640;
  RunResult result = Run(exact);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFile(dir_ / "OUT/QVLPLAIN.ASC"), OneDoorPlain());
}

// A disk that is really full: no inode left for the bulletin (the create), or
// no block left for its first line (the write).
TEST_F(HostFaultTest, FullDisk) {
  OneDoor();
  struct {
    const char* name;
    const char* options;
    bool fillFirst;
    const char* location;
  } cases[] = {
      {"no inode left", "size=64k,nr_inodes=1", false, kAtBulletinCreate},
      {"no block left", "size=4k", true, kAtBlankLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TmpfsMount full(dir_ / "FULL", c.options);
    if (!full.mounted()) GTEST_SKIP() << full.whyNot();
    if (c.fillFirst) WriteFile(dir_ / "FULL/FILLER", std::string(4096, 'f'));
    Control("FULL", "NUL", "QVLPLAIN.ASC");
    RunResult result = Run();
    ExpectStop(result, 101, c.location);
    EXPECT_EQ(result.err, "FULL\\NUL          created.\r\n");
    if (c.fillFirst) {
      EXPECT_EQ(ReadFile(dir_ / "FULL/QVLPLAIN.ASC"), "");
    }
  }
}

// Each bulletin reaches the disk before it is closed and reported as created;
// the inputs are never flushed. Seen in the calls the program makes.
TEST_F(HostFaultTest, BulletinsAreFlushedBeforeTheyAreClosed) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  WorkedExample();
  std::string log = dir_ / "calls.log";
  RunOptions options;
  options.args = {"-f", "-o", log, "-e", "trace=openat,fsync,close"};
  for (const std::string& word : TargetCommand(QuovalenBinary())) options.args.push_back(word);
  options.hostProgram = true;
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // LeakSanitizer cannot work under ptrace
  RunResult result = RunProgram("/usr/bin/strace", dir_.path(), options);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(dir_ / "OUT/QVLCOL.ANS"), Join(WorkedExampleColour()));

  // For each file: the calls on its descriptor, from its open to its close.
  std::map<std::string, std::vector<std::string>> calls;
  std::map<std::string, std::string> named;  // descriptor -> file
  std::ifstream in(log);
  std::regex open(R"re(openat\(AT_FDCWD, "([^"]+)".*\) = (\d+))re");
  std::regex call(R"re((fsync|close)\((\d+)\)\s+= (-?\d+))re");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, open)) {
      named[m[2]] = fs::path(m[1].str()).filename().string();
    } else if (std::regex_search(line, m, call) && named.count(m[2])) {
      calls[named[m[2]]].push_back(m[1].str() + "=" + m[3].str());
      if (m[1] == "close") named.erase(m[2]);
    }
  }
  std::vector<std::string> flushedThenClosed = {"fsync=0", "close=0"}, closed = {"close=0"};
  EXPECT_EQ(calls["QVLCOL.ANS"], flushedThenClosed);
  EXPECT_EQ(calls["QVLPLAIN.ASC"], flushedThenClosed);
  EXPECT_EQ(calls["QVL.CTL"], closed);
  EXPECT_EQ(calls["QVL.DAT"], closed);
}

// A bulletin name that leads to one of the inputs through a link is refused
// before anything is truncated; both inputs stay as they were.
TEST_F(HostFaultTest, BulletinThatIsAnInputIsRefused) {
  OneDoor();
  struct {
    const char* name;
    std::string dir, colour, plain;
    std::function<void()> setUp;
    std::string console;
  } cases[] = {
      {"a symbolic link to the door table", "OUT", "LINK.ANS", "P",
       [&] { fs::create_symlink("../QVL.DAT", dir_ / "OUT/LINK.ANS"); }, ""},
      {"a hard link to the control file", "OUT", "C", "HARD.ASC",
       [&] { fs::create_hard_link(dir_ / "QVL.CTL", dir_ / "OUT/HARD.ASC"); }, "OUT\\C            created.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "OUT");
    fs::create_directory(dir_ / "OUT");
    Control(c.dir, c.colour, c.plain);
    c.setUp();
    auto inputs = Inputs();
    RunResult result = Run();
    ExpectStop(result, 5, kAtBulletinCreate);
    EXPECT_EQ(result.err, c.console);
    EXPECT_EQ(Inputs(), inputs);
  }
}

// Inputs and bulletins that are not files are refused with 5 at once, never
// read, written or waited on. The null device is the one exception, as a
// bulletin (DOS's NUL).
TEST_F(HostFaultTest, FilesThatAreNotFiles) {
  using Maker = std::function<bool(const std::string&)>;
  Maker fifo = [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; };
  Maker socket = MakeSocket;
  Maker device = [](const std::string& p) {
    std::error_code ec;
    fs::create_symlink("/dev/zero", p, ec);
    return !ec;
  };
  struct {
    const char* name;
    std::string path;  // made by `make`, in the place of a file the run needs
    Maker make;
    const char* location;
    std::string console;
  } cases[] = {
      {"QVL.CTL a FIFO", "QVL.CTL", fifo, kAtControlOpen, ""},
      {"QVL.CTL a socket", "QVL.CTL", socket, kAtControlOpen, ""},
      {"QVL.DAT a FIFO", "QVL.DAT", fifo, kAtDoorsOpen, ""},
      {"QVL.DAT a device", "QVL.DAT", device, kAtDoorsOpen, ""},
      {"the colour bulletin a FIFO", "OUT/QVLCOL.ANS", fifo, kAtBulletinCreate, ""},
      {"the colour bulletin a device", "OUT/QVLCOL.ANS", device, kAtBulletinCreate, ""},
      {"the plain bulletin a socket", "OUT/QVLPLAIN.ASC", socket, kAtBulletinCreate, "OUT\\QVLCOL.ANS   created.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "OUT");
    fs::create_directory(dir_ / "OUT");
    for (const char* input : {"QVL.CTL", "QVL.DAT"}) fs::remove(dir_ / input);
    Control("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
    OneDoor();
    fs::remove(dir_ / c.path);
    ASSERT_TRUE(c.make(dir_ / c.path));
    RunResult result = Run();
    ExpectStop(result, 5, c.location);
    EXPECT_EQ(result.err, c.console);
  }
  // The machine's full device is a device too, not a disk that is full.
  Control("/dev", "null", "full");
  RunResult full = Run();
  ExpectStop(full, 5, kAtBulletinCreate);
  EXPECT_EQ(full.err, "/dev\\null         created.\r\n");
}

// NUL (any case, any extension) is the null device: the bulletin is done
// without, no file is made. The other DOS devices are not attached here.
TEST_F(HostFaultTest, DosDeviceNames) {
  OneDoor();
  struct {
    const char* name;
    std::string dir, colour, plain;
    int code;  // 0: the run succeeds
    std::string console;
    std::vector<std::string> files;  // what OUT holds afterwards
  } cases[] = {
      // clang-format off
      {"NUL", "OUT", "NUL", "P", 0, "OUT\\NUL          created.\r\nOUT\\P            created.\r\n", {"P"}},
      {"nul with an extension", "OUT", "C", "nul.asc", 0,
       "OUT\\C            created.\r\nOUT\\nul.asc      created.\r\n", {"C"}},
      {"both NUL", "OUT", "Nul.Ans", "NUL", 0, "OUT\\Nul.Ans      created.\r\nOUT\\NUL          created.\r\n", {}},
      {"NULL is a file", "OUT", "NULL.ANS", "P", 0,
       "OUT\\NULL.ANS     created.\r\nOUT\\P            created.\r\n", {"NULL.ANS", "P"}},
      {"CON", "OUT", "CON", "P", 152, "", {}},
      {"com1 with an extension", "OUT", "C", "com1.txt", 152, "OUT\\C            created.\r\n", {"C"}},
      {"LPT3", "OUT", "LPT3", "P", 152, "", {}},
      {"AUX", "OUT", "AUX.ANS", "P", 152, "", {}},
      {"PRN", "OUT", "prn", "P", 152, "", {}},
      {"NUL in a directory that does not exist", "NOSUCH", "NUL", "P", 3, "", {}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "OUT");
    fs::create_directory(dir_ / "OUT");
    Control(c.dir, c.colour, c.plain);
    auto inputs = Inputs();
    RunResult result = Run();
    if (c.code == 0) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.out, "");
    } else {
      ExpectStop(result, c.code, kAtBulletinCreate);
    }
    EXPECT_EQ(result.err, c.console);
    EXPECT_EQ(Listing("OUT"), c.files);
    if (FileExists(dir_ / "OUT/P")) {
      EXPECT_EQ(ReadFile(dir_ / "OUT/P"), OneDoorPlain());
    }
    EXPECT_EQ(Inputs(), inputs);
  }
}

// A directory that may be searched but not listed: the case-blind lookup
// cannot know the name it holds, and stops instead of making a second file.
TEST_F(HostFaultTest, DirectoryThatCannotBeListed) {
  // Root may list any directory: the run is made as nobody then.
  int uid = -1, gid = -1;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "running as root, and there is no user nobody to run as";
    uid = static_cast<int>(nobody->pw_uid);
    gid = static_cast<int>(nobody->pw_gid);
  }
  // The build tree may lie where nobody cannot go (a clone under /root): nobody
  // runs a copy of the program from the scratch directory.
  std::string binary = dir_ / "bin/quovalen";
  fs::create_directories(dir_ / "bin");
  fs::copy_file(QuovalenBinary(), binary);
  chmod((dir_ / "bin").c_str(), 0755);
  chmod(binary.c_str(), 0755);
  OneDoor();
  WriteFile(dir_ / "OUT/QVLCOL.ANS", "the board's bulletin");
  struct {
    const char* name;
    std::string colour;
    int code;
    std::string console;
  } cases[] = {
      {"a name that differs in case from the file there", "qvlcol.ans", 5, ""},
      {"the name exactly as stored", "QVLCOL.ANS", 0, "OUT\\QVLCOL.ANS   created.\r\nOUT\\NUL          created.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Control("OUT", c.colour, "NUL");
    chmod(dir_.path().c_str(), 0755);
    chmod((dir_ / "QVL.CTL").c_str(), 0666);
    chmod((dir_ / "QVL.DAT").c_str(), 0666);
    chmod((dir_ / "OUT/QVLCOL.ANS").c_str(), 0666);
    chmod((dir_ / "OUT").c_str(), 0333);  // search and write, no listing
    auto inputs = Inputs();
    RunOptions options;
    options.uid = uid;
    options.gid = gid;
    RunResult result = RunProgram(binary, dir_.path(), options);
    chmod((dir_ / "OUT").c_str(), 0755);
    if (c.code == 0) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.out, "");
      EXPECT_NE(ReadFile(dir_ / "OUT/QVLCOL.ANS"), "the board's bulletin");
    } else {
      ExpectStop(result, c.code, kAtBulletinCreate);
      EXPECT_EQ(ReadFile(dir_ / "OUT/QVLCOL.ANS"), "the board's bulletin");
    }
    EXPECT_EQ(result.err, c.console);
    EXPECT_EQ(Listing("OUT"), std::vector<std::string>{"QVLCOL.ANS"});
    EXPECT_EQ(Inputs(), inputs);
  }
}

// A run held up at its console line for the colour bulletin, then signalled:
// Ctrl-C ends it with 255, unless it was set to be ignored; SIGTERM and SIGHUP
// kill it. Either way the colour bulletin is whole and the plain one not begun.
TEST_F(HostFaultTest, Signals) {
  struct {
    const char* name;
    int signal;
    bool ignoreSigint;
    int exitCode;    // -1: killed by the signal
    bool completes;  // the run goes on to its end
  } cases[] = {
      {"Ctrl-C", SIGINT, false, 255, false},
      {"Ctrl-C set to be ignored by the parent", SIGINT, true, 0, true},
      {"SIGTERM", SIGTERM, false, -1, false},
      {"SIGHUP", SIGHUP, false, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "OUT");
    fs::create_directory(dir_ / "OUT");
    WorkedExample();
    RunOptions options;
    options.fillStderr = true;
    options.ignoreSigint = c.ignoreSigint;
    bool blocked = false;
    options.whileRunning = [&](int pid) {
      blocked = WaitForPipeWrite(pid);
      kill(pid, c.signal);
    };
    RunResult result = Run(options);
    ASSERT_TRUE(blocked);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.signal, c.exitCode == -1 ? c.signal : 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(dir_ / "OUT/QVLCOL.ANS"), Join(WorkedExampleColour()));
    if (c.completes) {
      EXPECT_EQ(result.err, "OUT\\QVLCOL.ANS   created.\r\nOUT\\QVLPLAIN.ASC created.\r\n");
      EXPECT_EQ(ReadFile(dir_ / "OUT/QVLPLAIN.ASC"), Join(WorkedExamplePlain()));
    } else {
      EXPECT_FALSE(FileExists(dir_ / "OUT/QVLPLAIN.ASC"));
    }
  }
}

// Started with standard output closed, the run has the null device there,
// never a file of the drive: looked at while it writes its first console
// line, with the lock file QVL.LCK held open.
TEST_F(HostFaultTest, AClosedStandardOutputIsTheNullDeviceWhileTheRunRuns) {
  WorkedExample();
  WriteFile(dir_ / "QVL.LCK", "");
  RunOptions options;
  options.closeStdout = true;
  options.fillStderr = true;
  bool blocked = false;
  std::string output;
  options.whileRunning = [&](int pid) {
    blocked = WaitForPipeWrite(pid);
    std::error_code error;
    output = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/1", error).string();
  };
  RunResult result = Run(options);
  ASSERT_TRUE(blocked);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(output, "/dev/null");
  EXPECT_EQ(ReadFile(dir_ / "QVL.LCK"), "");
}

// Console lines into a pipe nobody reads: the run goes on to its end.
TEST_F(HostFaultTest, ConsoleIntoABrokenPipe) {
  WorkedExample();
  RunOptions options;
  options.breakStderr = true;
  RunResult result = Run(options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(dir_ / "OUT/QVLPLAIN.ASC"), Join(WorkedExamplePlain()));
}

}  // namespace
