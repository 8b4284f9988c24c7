#include "qvldoor/drop_file.h"

#include <vector>

#include "text/counted.h"
#include "text/decimal.h"
#include "text/text_string.h"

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
std::string Shown(const std::string& line) { return ShownQuoted(line, 40, '.'); }

struct Reader {
  const std::vector<std::string>& lines;
  const std::string& form;
  std::string error;

  // Line `n` (from 1), checked for what every line must be.
  std::string Line(size_t n, const char* what) {
    if (!error.empty()) return "";
    if (n > lines.size()) {
      error = form + " has " + Counted(lines.size(), "line", "lines") + "; line " + std::to_string(n) + " (" + what +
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
    uint32_t value = 0;
    if (text.size() > 9 || !ParseDecimal(text, static_cast<uint32_t>(high), value) || static_cast<long>(value) < low) {
      Refuse(n, what, "it must be a number from " + std::to_string(low) + " to " + std::to_string(high));
      return 0;
    }
    return static_cast<long>(value);
  }

  // A whole number that may be out of any range a board means (a time left
  // of -5 or 99999999999): held within `low` and `high`. False when the
  // line is no number at all.
  bool Clamped(size_t n, const char* what, long low, long high, long& value) {
    std::string text = Trimmed(Line(n, what));
    if (!error.empty()) return false;
    bool negative = !text.empty() && text[0] == '-';
    std::string digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
    uint32_t magnitude = 0;
    if (!ParseDecimal(digits, 999999999, magnitude, AboveLargest::Held)) {
      Refuse(n, what, "it must be a whole number");
      return false;
    }
    value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    value = value < low ? low : value > high ? high : value;
    return true;
  }

  std::string Name(size_t n, const char* what) { return Trimmed(Line(n, what)); }
};

constexpr long kLargest = 999999999;

bool StartsWithIgnoringCase(const std::string& text, const std::string& start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != start[i]) return false;
  }
  return true;
}

// One of alias and real name stands for the other; a caller needs one.
void FillNames(Reader& r, DropInfo& info, size_t aliasLine, const char* aliasWhat, const std::string& realLine) {
  if (!r.error.empty()) return;
  if (info.alias.empty()) info.alias = info.realName;
  if (info.realName.empty()) info.realName = info.alias;
  if (info.alias.empty()) r.Refuse(aliasLine, aliasWhat, "it must not be empty when " + realLine + " is empty too");
}

std::string ParseDoor32(const std::vector<std::string>& lines, DropInfo& info) {
  info.form = "DOOR32.SYS";
  Reader r{lines, info.form, ""};
  long comm = r.Number(1, "comm type: 0 local, 1 serial, 2 telnet", 0, 2);
  info.comm = comm == 0 ? CommType::Local : comm == 1 ? CommType::Serial : CommType::Telnet;
  // The handle is read only where the socket is used: a board that runs the
  // door on its standard streams writes -1 or 0 there.
  std::string handle = Trimmed(r.Line(2, "comm or socket handle"));
  if (r.error.empty()) {
    uint32_t number = 0;
    if (handle.size() <= 9 && ParseDecimal(handle, kLargest, number))
      info.handle = static_cast<long>(number);
    else if (handle != "-1")
      info.handleRead = Failure(info.form + " line 2 (comm or socket handle) holds " + Shown(handle) +
                                "; it must be a number from 0 to " + std::to_string(kLargest));
  }
  std::string board = lines.size() >= 4 ? Trimmed(lines[3]) : "";  // the board's name and version
  info.userRecord = r.Number(5, "user record number", 0, kLargest);
  info.realName = r.Name(6, "real name");
  info.alias = r.Name(7, "alias");
  FillNames(r, info, 7, "alias", "line 6 (real name)");
  long left = 0;
  // WWIV writes its seconds left on the minutes line.
  bool seconds = StartsWithIgnoringCase(board, "WWIV");
  if (r.Clamped(9, seconds ? "time left in seconds (WWIV)" : "time left in minutes", 0,
                seconds ? kLongestCallSeconds : kLongestCallSeconds / 60, left))
    info.secondsLeft = seconds ? left : left * 60;
  info.ansi = r.Number(10, "emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGraphics", 0, 4) >= 1;
  info.node = r.Number(11, "node", 0, 9999);
  return r.error;
}

// COM0: to COM99:, the colon left out by some boards, in any case.
bool ReadPort(const std::string& port, bool& local) {
  if (!StartsWithIgnoringCase(port, "COM")) return false;
  std::string digits = port.back() == ':' ? port.substr(3, port.size() - 4) : port.substr(3);
  uint32_t number = 0;
  if (digits.size() > 2 || !ParseDecimal(digits, 99, number)) return false;
  local = number == 0;
  return true;
}

std::string ParseDoorSys(const std::vector<std::string>& lines, DropInfo& info) {
  bool full = lines.size() >= 52;
  info.form = full ? "DOOR.SYS (52 lines)" : "DOOR.SYS (31 lines)";
  Reader r{lines, info.form, ""};
  std::string port = Trimmed(r.Line(1, "comm port, COM0: local"));
  if (r.error.empty()) {
    bool local = false;
    if (!ReadPort(port, local)) r.Refuse(1, "comm port, COM0: local", "it must be COM0: to COM99:");
    info.comm = local ? CommType::Local : CommType::Serial;
  }
  info.node = r.Number(4, "node", 0, 9999);
  info.realName = r.Name(10, "user's name");
  long left = 0;
  if (r.Clamped(18, "seconds left", 0, kLongestCallSeconds, left)) info.secondsLeft = left;
  std::string graphics = Trimmed(r.Line(20, "graphics: GR, NG or 7E"));
  for (char& c : graphics)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (r.error.empty()) {
    if (graphics != "GR" && graphics != "NG" && graphics != "7E")
      r.Refuse(20, "graphics: GR, NG or 7E", "it must be GR (ANSI), NG or 7E");
    info.ansi = graphics == "GR";
  }
  long page = r.Number(21, "page length", 0, 255);
  info.pageLength = page < 5 ? 24 : static_cast<int>(page);
  info.userRecord = r.Number(26, "user record number", 0, kLargest);
  if (full) {
    info.alias = r.Name(36, "alias");
    FillNames(r, info, 36, "alias", "line 10 (user's name)");
  } else if (r.error.empty()) {
    info.alias = info.realName;
    if (info.alias.empty()) r.Refuse(10, "user's name", "it must not be empty");
  }
  return r.error;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A word of two that the line must hold, in any case: true for `yes`.
bool Word(Reader& r, size_t n, const char* what, const char* yes, const char* no) {
  std::string word = Upper(Trimmed(r.Line(n, what)));
  if (!r.error.empty()) return false;
  if (word != yes && word != no) r.Refuse(n, what, std::string("it must be ") + yes + " or " + no);
  return word == yes;
}

// Seconds left as CHAIN.TXT gives them, a fraction after a point as WWIV
// writes it ("    2225.00"): the whole seconds, held within a day.
void SecondsWithFraction(Reader& r, size_t n, DropInfo& info) {
  const char* what = "seconds left";
  std::string text = Trimmed(r.Line(n, what));
  if (!r.error.empty()) return;
  size_t point = text.find('.');
  if (point != std::string::npos && point + 1 < text.size() &&
      text.find_first_not_of("0123456789", point + 1) == std::string::npos)
    text = text.substr(0, point);
  else if (point != std::string::npos && point + 1 == text.size())
    text.pop_back();
  std::string digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
  uint32_t magnitude = 0;
  if (!ParseDecimal(digits, 999999999, magnitude, AboveLargest::Held)) {
    r.Refuse(n, what, "it must be a number of seconds");
    return;
  }
  long value = !text.empty() && text[0] == '-' ? 0 : static_cast<long>(magnitude);
  info.secondsLeft = value > kLongestCallSeconds ? kLongestCallSeconds : value;
}

// The node a DORINFOx.DEF's name gives: 1 to 9, then A for 10 to Z for 35,
// in any case; 0 for 10 as ENiGMA½ names it. 0 for a name without one.
long DorinfoNode(const std::string& name) {
  std::string upper = Upper(name);
  if (upper.size() != 12 || upper.compare(0, 7, "DORINFO") != 0 || upper.compare(8, 4, ".DEF") != 0) return 0;
  char x = upper[7];
  if (x >= '1' && x <= '9') return x - '0';
  if (x == '0') return 10;
  if (x >= 'A' && x <= 'Z') return x - 'A' + 10;
  return 0;
}

// RBBS's DORINFOx.DEF: the caller's first and last names on lines 7 and 8,
// no user record, the node in the file's name.
std::string ParseDorinfo(const std::vector<std::string>& lines, const std::string& name, DropInfo& info) {
  info.form = Upper(name);
  Reader r{lines, info.form, ""};
  std::string port = Trimmed(r.Line(4, "comm port, COM0 or 0: local"));
  if (r.error.empty()) {
    bool local = port == "0";
    if (!local && !ReadPort(port, local)) r.Refuse(4, "comm port, COM0 or 0: local", "it must be COM0 to COM99");
    info.comm = local ? CommType::Local : CommType::Serial;
  }
  std::string first = r.Name(7, "caller's first name");
  std::string last = r.Name(8, "caller's last name");
  // A board with one-word names writes the word on both lines (ENiGMA½), or
  // leaves the last one empty (WWIV, with its aliases).
  info.alias = info.realName = last.empty() || last == first ? first : first.empty() ? last : first + " " + last;
  if (r.error.empty() && info.alias.empty())
    r.Refuse(7, "caller's first name", "it must not be empty when line 8 is empty too");
  info.ansi = r.Number(10, "graphics: 0 none, 1 or 2 ANSI, 3 RIP", 0, 3) >= 1;
  long left = 0;
  if (r.Clamped(12, "minutes left", 0, kLongestCallSeconds / 60, left)) info.secondsLeft = left * 60;
  info.node = DorinfoNode(name);
  return r.error;
}

// WWIV's CHAIN.TXT: user record, alias and real name on lines 1 to 3, no
// node.
std::string ParseChainTxt(const std::vector<std::string>& lines, DropInfo& info) {
  info.form = "CHAIN.TXT";
  Reader r{lines, info.form, ""};
  info.userRecord = r.Number(1, "user record number", 0, kLargest);
  info.alias = r.Name(2, "alias");
  info.realName = r.Name(3, "real name");
  FillNames(r, info, 2, "alias", "line 3 (real name)");
  long rows = r.Number(10, "screen rows", 0, 255);
  info.pageLength = rows < 5 ? 24 : static_cast<int>(rows);
  info.ansi = r.Number(14, "ANSI: 1 yes, 0 no", 0, 1) == 1;
  bool remote = r.Number(15, "remote: 1 a caller, 0 the local console", 0, 1) == 1;
  info.comm = remote ? CommType::Serial : CommType::Local;
  SecondsWithFraction(r, 16, info);
  return r.error;
}

// Spitfire's SFDOORS.DAT: the user record on line 1, the node on line 24
// where the board writes that far.
std::string ParseSfdoors(const std::vector<std::string>& lines, DropInfo& info) {
  info.form = "SFDOORS.DAT";
  Reader r{lines, info.form, ""};
  info.userRecord = r.Number(1, "user record number", 0, kLargest);
  info.alias = info.realName = r.Name(2, "caller's name");
  if (r.error.empty() && info.alias.empty()) r.Refuse(2, "caller's name", "it must not be empty");
  long baud = 0;
  if (r.Clamped(5, "baud rate, 0: local", 0, kLargest, baud))
    info.comm = baud == 0 ? CommType::Local : CommType::Serial;
  long left = 0;
  if (r.Clamped(7, "minutes left", 0, kLongestCallSeconds / 60, left)) info.secondsLeft = left * 60;
  info.ansi = Word(r, 10, "ANSI: TRUE or FALSE", "TRUE", "FALSE");
  if (lines.size() >= 24) info.node = r.Number(24, "node", 0, 9999);
  return r.error;
}

// Wildcat's CALLINFO.BBS: the user record on line 8, the page length on 23,
// LOCAL or REMOTE on 28, the node on 35 where the board writes that far.
std::string ParseCallinfo(const std::vector<std::string>& lines, DropInfo& info) {
  info.form = "CALLINFO.BBS";
  Reader r{lines, info.form, ""};
  info.alias = info.realName = r.Name(1, "caller's name");
  if (r.error.empty() && info.alias.empty()) r.Refuse(1, "caller's name", "it must not be empty");
  long left = 0;
  if (r.Clamped(5, "minutes left", 0, kLongestCallSeconds / 60, left)) info.secondsLeft = left * 60;
  info.ansi = Word(r, 6, "COLOR or MONO", "COLOR", "MONO");
  info.userRecord = r.Number(8, "user record number", 0, kLargest);
  long page = r.Number(23, "page length", 0, 255);
  info.pageLength = page < 5 ? 24 : static_cast<int>(page);
  bool remote = !Word(r, 28, "LOCAL or REMOTE", "LOCAL", "REMOTE");
  info.comm = remote ? CommType::Serial : CommType::Local;
  if (lines.size() >= 35) info.node = r.Number(35, "node", 0, 9999);
  return r.error;
}

}  // namespace

Status ParseDropFile(const std::string& bytes, DropInfo& info, const std::string& name) {
  info = DropInfo{};
  // A byte-order mark that an editor put before the first line.
  std::vector<std::string> lines = LinesOf(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes);
  std::string upper = Upper(name);
  std::string why;
  if (lines.empty()) return Failure("the drop file is empty");
  if (upper.size() == 12 && upper.compare(0, 7, "DORINFO") == 0 && upper.compare(8, 4, ".DEF") == 0)
    why = ParseDorinfo(lines, name, info);
  else if (upper == "CHAIN.TXT")
    why = ParseChainTxt(lines, info);
  else if (upper == "SFDOORS.DAT")
    why = ParseSfdoors(lines, info);
  else if (upper == "CALLINFO.BBS")
    why = ParseCallinfo(lines, info);
  else if (StartsWithIgnoringCase(Trimmed(lines[0]), "COM"))
    why = ParseDoorSys(lines, info);
  else
    why = ParseDoor32(lines, info);
  return why.empty() ? Done() : Failure(why);
}
