#include "qvldoor/drop_file.h"

#include <vector>

namespace {

std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  // A DOS editor's end-of-file byte is not a line.
  if (!lines.empty() && lines.back() == "\x1a") lines.pop_back();
  return lines;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A line as a message shows it: its control bytes as dots, cut short.
std::string Shown(const std::string& line) {
  std::string shown;
  for (char c : line.substr(0, 40)) {
    unsigned char b = static_cast<unsigned char>(c);
    shown += b < 0x20 || b == 0x7F ? '.' : c;
  }
  return "'" + shown + (line.size() > 40 ? "...'" : "'");
}

struct Reader {
  const std::vector<std::string>& lines;
  const std::string& form;
  std::string error;

  // Line `n` (from 1), checked for what every line must be.
  std::string Line(size_t n, const char* what) {
    if (!error.empty()) return "";
    if (n > lines.size()) {
      error = form + " has " + std::to_string(lines.size()) + " lines; line " + std::to_string(n) + " (" + what +
              ") is missing";
      return "";
    }
    if (lines[n - 1].size() > kLongestDropLine) {
      error = form + " line " + std::to_string(n) + " (" + what + ") is " + std::to_string(lines[n - 1].size()) +
              " characters long, more than a drop file's " + std::to_string(kLongestDropLine);
      return "";
    }
    return lines[n - 1];
  }

  void Refuse(size_t n, const char* what, const std::string& should) {
    if (error.empty())
      error = form + " line " + std::to_string(n) + " (" + what + ") holds " + Shown(lines[n - 1]) + "; " + should;
  }

  long Number(size_t n, const char* what, long low, long high) {
    std::string text = Trimmed(Line(n, what));
    if (!error.empty()) return 0;
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stol(text) < low || std::stol(text) > high) {
      Refuse(n, what, "it must be a number from " + std::to_string(low) + " to " + std::to_string(high));
      return 0;
    }
    return std::stol(text);
  }

  std::string Name(size_t n, const char* what) {
    std::string text = Trimmed(Line(n, what));
    if (error.empty() && text.empty()) Refuse(n, what, "it must not be empty");
    return text;
  }
};

constexpr long kLargest = 999999999;

std::string ParseDoor32(const std::vector<std::string>& lines, DropInfo& info) {
  info.form = "DOOR32.SYS";
  Reader r{lines, info.form, ""};
  long comm = r.Number(1, "comm type: 0 local, 1 serial, 2 telnet", 0, 2);
  info.comm = comm == 0 ? CommType::Local : comm == 1 ? CommType::Serial : CommType::Telnet;
  info.handle = r.Number(2, "comm or socket handle", 0, kLargest);
  info.userRecord = r.Number(5, "user record number", 0, kLargest);
  info.realName = r.Name(6, "real name");
  info.alias = r.Name(7, "alias");
  info.secondsLeft = r.Number(9, "time left in minutes", 0, 24 * 60) * 60;
  info.ansi = r.Number(10, "emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGraphics", 0, 4) >= 1;
  info.node = r.Number(11, "node", 0, 9999);
  return r.error;
}

std::string ParseDoorSys(const std::vector<std::string>& lines, DropInfo& info) {
  bool full = lines.size() >= 52;
  info.form = full ? "DOOR.SYS (52 lines)" : "DOOR.SYS (31 lines)";
  Reader r{lines, info.form, ""};
  std::string port = Trimmed(r.Line(1, "comm port, COM0: local"));
  if (r.error.empty()) {
    bool good = port.size() >= 5 && (port.compare(0, 3, "COM") == 0 || port.compare(0, 3, "com") == 0) &&
                port.back() == ':' && port.find_first_not_of("0123456789", 3) == port.size() - 1;
    if (!good) r.Refuse(1, "comm port, COM0: local", "it must be COM0: to COM99:");
    info.comm = port.substr(3, port.size() - 4).find_first_not_of('0') == std::string::npos ? CommType::Local
                                                                                              : CommType::Serial;
  }
  info.node = r.Number(4, "node", 0, 9999);
  info.realName = r.Name(10, "user's name");
  info.secondsLeft = r.Number(18, "seconds left", 0, 24 * 3600);
  std::string graphics = Trimmed(r.Line(20, "graphics: GR, NG or 7E"));
  if (r.error.empty()) {
    if (graphics != "GR" && graphics != "NG" && graphics != "7E") r.Refuse(20, "graphics: GR, NG or 7E", "it must be GR (ANSI), NG or 7E");
    info.ansi = graphics == "GR";
  }
  long page = r.Number(21, "page length", 0, 255);
  info.pageLength = page < 5 ? 24 : static_cast<int>(page);
  info.userRecord = r.Number(26, "user record number", 0, kLargest);
  info.alias = full ? r.Name(36, "alias") : info.realName;
  return r.error;
}

}  // namespace

std::string ParseDropFile(const std::string& bytes, DropInfo& info) {
  info = DropInfo{};
  std::vector<std::string> lines = LinesOf(bytes);
  if (lines.empty()) return "the drop file is empty";
  std::string first = Trimmed(lines[0]);
  bool doorSys = first.size() >= 3 && (first.compare(0, 3, "COM") == 0 || first.compare(0, 3, "com") == 0);
  return doorSys ? ParseDoorSys(lines, info) : ParseDoor32(lines, info);
}
