// A whole run in-process: the first 486 bytes are the control file, the rest
// the door file. The bulletins go to OUT/C.ANS and OUT/P.ASC of a scratch
// directory whatever the input says, so that a run never writes elsewhere;
// the mapping of stored paths has its own harness. The run's console lines
// go to the null device: the fuzzer's own report is on standard error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "drive/check.h"
#include "fuzz_checks.h"
#include "platform/console.h"
#include "quovalen/run.h"

namespace {

std::string g_scratch;
int g_nullDevice = -1;

void Setup() {
  char pattern[] = "/tmp/quovalen-fuzz-XXXXXX";
  Require(mkdtemp(pattern) != nullptr && chdir(pattern) == 0, "no scratch directory");
  char* real = realpath(pattern, nullptr);  // as /proc names the files: links resolved
  Require(real != nullptr, "no scratch directory");
  g_scratch = std::string(real) + "/";
  std::free(real);
  mkdir("OUT", 0755);
  g_nullDevice = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Require(g_nullDevice >= 0, "no null device");
}

// Whether any descriptor is open on a file of the scratch directory: the
// run's own files. Others come and go with the fuzzer's and the sanitizers'
// own threads (a statistics file read, say), so a count of every descriptor
// would race with them.
bool AScratchFileOpen() {
  DIR* open = opendir("/proc/self/fd");
  Require(open != nullptr, "no /proc/self/fd");
  bool found = false;
  while (const dirent* entry = readdir(open)) {
    char link[4096];
    std::string name = std::string("/proc/self/fd/") + entry->d_name;
    ssize_t n = readlink(name.c_str(), link, sizeof link - 1);
    if (n > 0 && std::string(link, static_cast<size_t>(n)).rfind(g_scratch, 0) == 0) found = true;
  }
  closedir(open);
  return found;
}

// The run's console lines, which go to standard error, written to the null
// device instead while `run` runs.
template <typename Run>
void WithoutConsole(Run run) {
  int saved = dup(2);
  Require(saved >= 0 && dup2(g_nullDevice, 2) == 2, "standard error not redirected");
  run();
  Require(dup2(saved, 2) == 2, "standard error not restored");
  close(saved);
}

void Put(const char* name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string Get(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void PutCounted(unsigned char* record, int offset, const char* text) {
  record[offset] = static_cast<unsigned char>(std::strlen(text));
  std::memcpy(record + offset + 1, text, std::strlen(text));
}

struct Outcome {
  int stop = 0;
  std::string colour, plain;
  int shortRows = 0;
};

Outcome RunOnce() {
  static RunState state;
  state = RunState{};
  InitAnsiEncoder(state.Encoder);
  unlink("OUT/C.ANS");
  unlink("OUT/P.ASC");
  Outcome outcome;
  RunStatus status;
  WithoutConsole([&] { status = RunSequence(state); });
  outcome.stop = status.code;
  // No file of the run is left open, stopped or not.
  Require(!AScratchFileOpen(), "a file left open");
  if (outcome.stop == 0) {
    outcome.colour = Get("OUT/C.ANS");
    outcome.plain = Get("OUT/P.ASC");
    for (const DoorRecord& door : state.Doors.Slot)
      if (IsListed(door) && door.Status > PiratedCopy) ++outcome.shortRows;
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  unsigned char control[486] = {};
  std::memcpy(control, data, size < sizeof control ? size : sizeof control);
  std::memset(control + 109, 0, 176 - 109);
  PutCounted(control, 109, "OUT");
  PutCounted(control, 150, "C.ANS");
  PutCounted(control, 163, "P.ASC");
  Put("QVL.CTL", control, sizeof control);
  size_t doors = size > sizeof control ? size - sizeof control : 0;
  Put("QVL.DAT", data + (size - doors), doors);

  Outcome first = RunOnce();
  if (first.stop != 0) {
    // With both files present, only a short door file can stop the run.
    Require(first.stop == 100, "stop other than a short read");
    Require(doors % kDoorRecordSize != 0 || doors == 0, "stop on a whole number of records");
    return 0;
  }
  std::string stripped = CheckEscapesAndStrip(first.colour);
  Require(stripped == first.plain, "plain bulletin is not the colour one without escapes");
  Require(first.plain.find('\x1b') == std::string::npos, "escape in the plain bulletin");
  CheckLines(first.plain, first.shortRows);
  Outcome second = RunOnce();
  Require(second.colour == first.colour && second.plain == first.plain, "same input, other bytes");
  return 0;
}
