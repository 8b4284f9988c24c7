// Any bytes as what a caller or a board gives the door: a drop file, the
// bytes of a connection, a ledger. The drop file parses or is refused with a
// message that shows no control byte; the keys hold no telnet command and the
// fields stay bounded and printable; a ledger's fields come back as stored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/ledger.h"
#include "fuzz_checks.h"
#include "qvldoor/drop_file.h"
#include "qvldoor/line_input.h"
#include "qvldoor/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  DropInfo info;
  std::string error = ParseDropFile(bytes, info);
  for (char c : error) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "control byte in a message");
  if (error.empty()) {
    Require(!info.alias.empty() && !info.realName.empty(), "a caller without a name");
    Require(info.alias.size() <= kLongestDropLine && info.realName.size() <= kLongestDropLine, "a name too long");
    Require(info.pageLength >= 5 && info.pageLength <= 255, "a page length out of range");
    Require(info.secondsLeft >= 0 && info.secondsLeft <= kLongestCallSeconds, "a time left beyond a day");
  }

  TelnetFilter filter;
  filter.telnet = true;
  std::string keys;
  FilterInput(filter, data, size, keys);
  Require(keys.size() <= size, "more keys than bytes");
  for (bool digits : {true, false}) {
    LineInput line;
    line.limit = 5;
    line.digitsOnly = digits;
    std::string echo;
    for (char key : keys) {
      if (FeedLine(line, static_cast<unsigned char>(key), echo) == LineEvent::Entered) {
        line.text.clear();
        line.keys = KeyReader{};
      }
      Require(line.text.size() <= line.limit, "a field past its limit");
      for (char c : line.text)
        Require(digits ? c >= '0' && c <= '9' : c >= 0x20 && c <= 0x7E, "a key that is not typing in a field");
    }
  }

  std::vector<std::string> problems;
  size_t complete = 0;
  std::vector<LedgerEntry> entries = DecodeLedger(bytes, problems, complete);
  CallerIndex callers;
  for (const LedgerEntry& entry : entries) {
    std::string caller = CallerOf(callers, entry);
    Require(!caller.empty() && (caller[0] == '#' || caller[0] == '='), "an entry without its caller");
    Require(entry.stateOffset + kLedgerStateWidth <= bytes.size(), "a state outside the file");
    Require(bytes.compare(entry.stateOffset, kLedgerStateWidth, LedgerStateWord(entry.state)) == 0,
            "the state is not where it was found");
  }
  std::vector<std::string> fields;
  DecodeCsvLine(EncodeCsvField(bytes), fields);
  Require(fields.size() == 1 && fields[0] == bytes, "a field does not come back as stored");
  return 0;
}
