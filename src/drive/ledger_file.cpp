#include "drive/ledger_file.h"

#include "platform/tool_files.h"

namespace {

// Large enough that a long ledger costs few opens, small enough that it costs
// no memory to speak of.
constexpr size_t kPiece = 1 << 20;

// A mark is written over `pending` only, and its seven bytes, in at most two
// sectors of the disk, may reach it in part: the mark's up to a point and
// `pending`'s after it, or the other way round.
bool DecodeTornMark(const std::string& line, LedgerEntry& entry) {
  if (line.size() < kLedgerStateWidth) return false;
  const size_t at = line.size() - kLedgerStateWidth;
  const std::string word = line.substr(at), pending = LedgerStateWord(LedgerState::Pending);
  for (LedgerState state : {LedgerState::Applied, LedgerState::Dropped}) {
    const std::string mark = LedgerStateWord(state);
    for (size_t split = 1; split < kLedgerStateWidth; ++split)
      if (word == mark.substr(0, split) + pending.substr(split) ||
          word == pending.substr(0, split) + mark.substr(split))
        return DecodeLedgerLine(line.substr(0, at) + pending, entry).ok();
  }
  return false;
}

}  // namespace

Status ScanLedgerFile(const std::string& path, LedgerScan& scan) {
  if (!PathExists(path)) {
    EndLedger(scan);
    return Done();
  }
  std::string piece;
  uint64_t offset = 0, size = 0;
  do {
    Status status = ReadFileRange(path, offset, kPiece, Names::OwnOnly, piece, size);
    if (!status.ok()) return status;
    FeedLedger(scan, piece.data(), piece.size());
    offset += piece.size();
  } while (!piece.empty() && offset < size);
  EndLedger(scan);
  return Done();
}

void FindLedgerEnd(const std::string& window, uint64_t start, LedgerEnd& end) {
  end = LedgerEnd{};
  size_t lastEnd = window.find_last_of("\r\n");
  if (lastEnd == std::string::npos) {
    // One line in all: the header, or a new ledger's first write cut short.
    if (start == 0 && IsCutShortEntry(window, true)) end.cutShort = true;
    return;
  }
  if (lastEnd + 1 < window.size()) {  // a last line without its line end
    std::string tail = window.substr(lastEnd + 1);
    if (tail.size() > kLongestLedgerLine) return;  // no entry, as the scan reads it
    end.lastStart = start + lastEnd + 1;
    if (DecodeLedgerLine(tail, end.last).ok()) {
      end.hasLast = true;
      end.last.stateOffset += static_cast<size_t>(end.lastStart);
    } else if (DecodeTornMark(tail, end.last)) {
      end.tornMark = true;
      end.last.stateOffset += static_cast<size_t>(end.lastStart);
    } else if (IsCutShortEntry(tail, false)) {
      end.cutShort = true;
      end.keep = start + lastEnd + 1;
    }
    return;
  }
  size_t lineEnd = lastEnd > 0 && window[lastEnd] == '\n' && window[lastEnd - 1] == '\r' ? lastEnd - 1 : lastEnd;
  size_t before = lineEnd == 0 ? std::string::npos : window.find_last_of("\r\n", lineEnd - 1);
  // A line begun before the window is longer than any entry; one begun at the
  // file's start is the header.
  if (before == std::string::npos) return;
  std::string line = window.substr(before + 1, lineEnd - before - 1);
  if (line.empty() || line.size() > kLongestLedgerLine) return;
  end.lastStart = start + before + 1;
  if (DecodeLedgerLine(line, end.last).ok()) {
    end.hasLast = true;
    end.last.stateOffset += static_cast<size_t>(end.lastStart);
  } else if (DecodeTornMark(line, end.last)) {
    end.tornMark = true;
    end.last.stateOffset += static_cast<size_t>(end.lastStart);
  }
}

Status ReadLedgerEnd(const std::string& path, LedgerEnd& end) {
  end = LedgerEnd{};
  if (!PathExists(path)) return Done();
  std::string window;
  uint64_t size = 0;
  Status status = ReadFileRange(path, 0, 0, Names::OwnOnly, window, size);
  return status.ok() ? ReadLedgerEndBefore(path, size, end) : status;
}

Status ReadLedgerEndBefore(const std::string& path, uint64_t upTo, LedgerEnd& end) {
  end = LedgerEnd{};
  std::string window;
  uint64_t start = upTo > kLedgerEndRead ? upTo - kLedgerEndRead : 0, size = 0;
  Status status = ReadFileRange(path, start, static_cast<size_t>(upTo - start), Names::OwnOnly, window, size);
  if (!status.ok()) return status;
  FindLedgerEnd(window, start, end);
  return Done();
}
