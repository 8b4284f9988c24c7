#include "bulletin/bulletin_writer.h"

#include "bulletin/advert.h"
#include "platform/host_file.h"

namespace {

// The colour of each status's row (the first argument for AnsiCode), by the
// status's number; the texts are the door table's.
constexpr int kStatusColours[] = {
    ColourYellow,           // NeedPledges
    ColourGreen,            // Collecting
    ColourRed,              // MailedOff
    ColourBlue + AttrBold,  // Registered
    ColourGreen,            // Evaluating
    ColourRed + AttrBlink,  // PiratedCopy
};
static_assert(sizeof kStatusColours / sizeof kStatusColours[0] == kStatusCount, "a colour for every status");

template <int N>
void AppendLiteral(Text& line, const char (&literal)[N]) {
  AppendBytes(line, literal, N - 1);
}

template <int N>
Text Literal(const char (&literal)[N]) {
  return TextOfBytes(literal, N - 1);
}

void AppendBlanks(Text& line, int count) { AppendRun(line, kBlank, count); }

// Whether any of the 40 name characters is one a terminal acts on instead of
// showing it: a control character (0x00 to 0x1F) or DEL. Eight at a time, as
// it is asked for every row.
bool HasTerminalControl(const Text& name) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t found = 0;
  for (int i = 0; i < 40; i += 8) {
    uint64_t x;
    std::memcpy(&x, name.ch + i, 8);
    uint64_t del = x ^ (kOnes * 0x7F);
    // A high bit where a byte is below 0x20, or is 0x7F (the classic test for
    // a zero byte, after the XOR); bytes from 0x80 up never count.
    found |= ((x - kOnes * 0x20) | (del - kOnes)) & ~x & (kOnes * 0x80);
  }
  return found != 0;
}

// One write statement: the line's pieces, then CR LF. No line comes near 253
// characters (78 columns and at most a few escape sequences). The DOS error
// number of the write, or 0.
int WriteLine(HostFile& file, Text& line) {
  AppendBytes(line, "\r\n", 2);
  return WriteBytes(file, line.ch, line.len);
}

}  // namespace

void DoorRow(Text& line, DoorRecord& door, AnsiEncoder& encoder, ColumnTotals& totals) {
  bool known = IsKnownStatus(door.Status);
  line.len = 0;
  if (known) Append(line, AnsiCode(encoder, kStatusColours[door.Status], NoChange));
  AppendBlanks(line, 2);
  // A loaded name is already the 40 characters of its column (PadRight of the
  // stored name), so the row takes it as it is, its control bytes as blanks.
  if (HasTerminalControl(door.Name)) {
    Append(line, ControlsReplaced(door.Name));
  } else {
    Append(line, door.Name);
  }
  if (known) AppendBytes(line, kStatuses[door.Status].text, 13);
  door.Paid = PaidShown(door);
  AddToTotals(totals, door);
  Append(line, AmountField(door.Cost));
  Append(line, AmountField(door.Pledged));
  Append(line, AmountField(door.Paid));
  Append(line, AnsiCode(encoder, AttrNormal, NoChange));
  AppendBlanks(line, 2);
}

Text AmountField(uint32_t amount) {
  // PadLeft("$" + NumberText(amount), 7, blank), built from the right: this is
  // the run's most frequent piece.
  Text field;
  field.len = 7;
  std::memset(field.ch, kBlank, 7);
  unsigned char* end = field.ch + 7;
  if (TotalInThousands(amount)) {
    // At most 65535 x 50 / 1000 thousands, which fits with "$" and "K".
    *--end = 'K';
    amount /= 1000;
  }
  unsigned char* first = end - PutDigitsBefore(end, amount);
  first[-1] = '$';
  return field;
}

RunStatus WriteBulletin(const Text& path, const RunInputs& inputs, DoorTable& table, AnsiEncoder& encoder,
                        bool flushed) {
  HostFile file;
  if (int code = CreateBulletin(inputs, path, file)) [[unlikely]]
    return StopAt(CheckSite::BulletinCreate, code);
  if (!flushed) file.sync = false;
  if (RunStatus written = WriteBulletinLines(file, table, encoder); !written.ok()) [[unlikely]]
    return written;
  if (int code = CloseFile(file)) [[unlikely]]
    return StopAt(CheckSite::BulletinClose, code);
  return RunDone();
}

Text TotalsLine(const ColumnTotals& totals, AnsiEncoder& encoder) {
  Text line = AnsiCode(encoder, ColourWhite + AttrBold, NoChange);
  Append(line, PadRight(Literal("  Totals"), 55, kBlank));
  Append(line, AmountField(totals.Cost));
  Append(line, AmountField(totals.Pledged));
  Append(line, AmountField(totals.Paid));
  AppendBlanks(line, 2);
  return line;
}

RunStatus WriteBulletinLines(HostFile& file, DoorTable& table, AnsiEncoder& encoder) {
  ColumnTotals totals;

  Text line = AnsiCode(encoder, NoChange, ColourBlack);
  AppendBlanks(line, 78);
  if (int code = WriteLine(file, line)) [[unlikely]]
    return StopAt(CheckSite::BulletinBlankLine, code);

  line = AnsiCode(encoder, NoChange, ColourBlack);
  AppendBlanks(line, 2);
  Append(line, AnsiCode(encoder, ColourYellow, ColourBlue));
  Append(line, PadCentre(Literal(kFirstAdvert), 74, kBlank));
  Append(line, AnsiCode(encoder, NoChange, ColourBlack));
  AppendBlanks(line, 2);
  if (int code = WriteLine(file, line)) [[unlikely]]
    return StopAt(CheckSite::BulletinAdvertLine1, code);

  line = RepeatChar(kBlank, 2);
  Append(line, AnsiCode(encoder, NoChange, ColourBlue));
  Append(line, PadCentre(TextOfBytes(kSecondAdvert.bytes, kSecondAdvert.len), 74, kBlank));
  Append(line, AnsiCode(encoder, NoChange, ColourBlack));
  AppendBlanks(line, 2);
  if (int code = WriteLine(file, line)) [[unlikely]]
    return StopAt(CheckSite::BulletinAdvertLine2, code);

  line = AnsiCode(encoder, ColourBlue, ColourBlack);
  AppendBlanks(line, 2);
  Append(line, PadRight(Literal("DOOR Name"), 41, kBlank));
  Append(line, PadRight(Literal("Status"), 11, kBlank));
  AppendLiteral(line, "   Cost Pledged   Paid  ");
  if (int code = WriteLine(file, line)) [[unlikely]]
    return StopAt(CheckSite::BulletinHeadings, code);

  line = RepeatChar(kBlank, 2);
  Append(line, RepeatChar(kRuleChar, 74));
  AppendBlanks(line, 2);
  if (int code = WriteLine(file, line)) [[unlikely]]
    return StopAt(CheckSite::BulletinLongRule, code);

  for (int slot = 1; slot <= kDoorSlots; ++slot) {
    DoorRecord& door = table.Slot[slot - 1];
    if (!IsListed(door)) continue;
    DoorRow(line, door, encoder, totals);
    if (int code = WriteLine(file, line)) [[unlikely]]
      return StopAt(CheckSite::BulletinDoorRow, code);
  }

  line = AnsiCode(encoder, ColourBlue, NoChange);
  AppendBlanks(line, 56);
  for (int field = 0; field < 3; ++field) {
    Append(line, RepeatChar(kRuleChar, 6));
    AppendBlanks(line, field < 2 ? 1 : 2);
  }
  if (int code = WriteLine(file, line)) [[unlikely]]
    return StopAt(CheckSite::BulletinShortRule, code);

  line = TotalsLine(totals, encoder);
  if (int code = WriteLine(file, line)) [[unlikely]]
    return StopAt(CheckSite::BulletinTotals, code);
  return RunDone();
}
