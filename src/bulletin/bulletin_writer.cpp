#include "bulletin/bulletin_writer.h"

#include "bulletin/advert.h"
#include "platform/check.h"
#include "platform/host_file.h"

namespace {

struct StatusLook {
  int code;           // first argument for AnsiCode
  const char* text;   // 13 characters
};

constexpr StatusLook kStatusLooks[6] = {
    {ColourYellow, " Need Pledges"},
    {ColourGreen, " Collecting  "},
    {ColourRed, " ?Mailed off?"},
    {ColourBlue + AttrBold, " Registered!!"},
    {ColourGreen, " EVALUATING  "},
    {ColourRed + AttrBlink, " PIRATED COPY"},
};

const Text kTwoBlanks = TextOf("  ");

// One write statement: the line's pieces, then CR LF.
void WriteLine(HostFile& file, CheckSite site, Text line) {
  unsigned char buffer[257];
  std::memcpy(buffer, line.ch, line.len);
  buffer[line.len] = '\r';
  buffer[line.len + 1] = '\n';
  CheckIo(site, WriteBytes(file, buffer, line.len + 2));
}

void WriteDoorRow(HostFile& file, DoorRecord& door, AnsiEncoder& encoder, uint32_t totals[3]) {
  bool known = door.Status <= PiratedCopy;
  Text line;
  if (known) line = AnsiCode(encoder, kStatusLooks[door.Status].code, NoChange);
  line = Concat(line, kTwoBlanks);
  line = Concat(line, PadRight(door.Name, 40, kBlank));
  if (known) line = Concat(line, TextOf(kStatusLooks[door.Status].text));
  if (door.Status == Registered) door.Paid = door.Cost;
  totals[0] += door.Cost;
  totals[1] += door.Pledged;
  totals[2] += door.Paid;
  line = Concat(line, AmountField(door.Cost));
  line = Concat(line, AmountField(door.Pledged));
  line = Concat(line, AmountField(door.Paid));
  line = Concat(line, AnsiCode(encoder, AttrNormal, NoChange));
  line = Concat(line, kTwoBlanks);
  WriteLine(file, CheckSite::BulletinDoorRow, line);
}

}  // namespace

Text AmountField(uint32_t amount) {
  Text text = TextOf("$");
  if (amount <= 999999) {
    text = Concat(text, NumberText(static_cast<int32_t>(amount)));
  } else {
    text = Concat(text, NumberText(static_cast<int32_t>(amount / 1000)));
    text = Concat(text, TextOf("K"));
  }
  return PadLeft(text, 7, kBlank);
}

void WriteBulletin(Text path, DoorTable& table, AnsiEncoder& encoder) {
  HostFile file;
  CheckIo(CheckSite::BulletinCreate, CreateTextFile(path, file));
  // Kept wide: fifty doors can sum to far more than 16 bits hold.
  uint32_t totals[3] = {0, 0, 0};

  Text line = AnsiCode(encoder, NoChange, ColourBlack);
  line = Concat(line, RepeatChar(kBlank, 78));
  WriteLine(file, CheckSite::BulletinBlankLine, line);

  line = AnsiCode(encoder, NoChange, ColourBlack);
  line = Concat(line, kTwoBlanks);
  line = Concat(line, AnsiCode(encoder, ColourYellow, ColourBlue));
  line = Concat(line, PadCentre(TextOf(kFirstAdvert), 74, kBlank));
  line = Concat(line, AnsiCode(encoder, NoChange, ColourBlack));
  line = Concat(line, kTwoBlanks);
  WriteLine(file, CheckSite::BulletinAdvertLine1, line);

  line = kTwoBlanks;
  line = Concat(line, AnsiCode(encoder, NoChange, ColourBlue));
  line = Concat(line, PadCentre(TextOfBytes(kSecondAdvert.bytes, kSecondAdvert.len), 74, kBlank));
  line = Concat(line, AnsiCode(encoder, NoChange, ColourBlack));
  line = Concat(line, kTwoBlanks);
  WriteLine(file, CheckSite::BulletinAdvertLine2, line);

  line = AnsiCode(encoder, ColourBlue, ColourBlack);
  line = Concat(line, kTwoBlanks);
  line = Concat(line, PadRight(TextOf("DOOR Name"), 41, kBlank));
  line = Concat(line, PadRight(TextOf("Status"), 11, kBlank));
  line = Concat(line, TextOf("   Cost Pledged   Paid  "));
  WriteLine(file, CheckSite::BulletinHeadings, line);

  line = kTwoBlanks;
  line = Concat(line, RepeatChar(kRuleChar, 74));
  line = Concat(line, kTwoBlanks);
  WriteLine(file, CheckSite::BulletinLongRule, line);

  for (int slot = 1; slot <= kDoorSlots; ++slot) {
    DoorRecord& door = table.Slot[slot - 1];
    if (TrimRight(door.Name, kBlank).len == 0) continue;  // an empty slot is not listed
    WriteDoorRow(file, door, encoder, totals);
  }

  line = AnsiCode(encoder, ColourBlue, NoChange);
  line = Concat(line, RepeatChar(kBlank, 56));
  for (int field = 0; field < 3; ++field) {
    line = Concat(line, RepeatChar(kRuleChar, 6));
    line = Concat(line, field < 2 ? TextOf(" ") : kTwoBlanks);
  }
  WriteLine(file, CheckSite::BulletinShortRule, line);

  line = AnsiCode(encoder, ColourWhite + AttrBold, NoChange);
  line = Concat(line, PadRight(TextOf("  Totals"), 55, kBlank));
  for (uint32_t total : totals) line = Concat(line, AmountField(total));
  line = Concat(line, kTwoBlanks);
  WriteLine(file, CheckSite::BulletinTotals, line);

  CheckIo(CheckSite::BulletinClose, CloseFile(file));
}
