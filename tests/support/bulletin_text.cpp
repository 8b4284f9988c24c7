/*
 * Builds expected bulletin lines, 78 columns wide, and converts bulletin text between forms. The
 * heading and the short rule go into the plain worked example, and the coloured one is that same
 * text with escape sequences inserted, so a change to the plain layout reaches both. Join adds the
 * line ends that SplitLines removes, and StripEscapes takes coloured text back to plain.
 */
#include "support/bulletin_text.h"

namespace {

// The second advertising line as the settings of this build make it: the text
// centred in columns 3 to 76, the odd blank to the right.
std::string SecondAdvertLine() {
  std::string text = std::string(" Call ") + QUOVALEN_BOARD_NAME + " @ " + QUOVALEN_BOARD_PHONE + " ";
  // The text must fit in 74 characters, since this unsigned subtraction would wrap otherwise. With
  // 31 characters, 21 blanks go before and 22 after.
  size_t before = (74 - text.size()) / 2;
  return Blanks(2) + Blanks(before) + text + Blanks(74 - text.size() - before) + Blanks(2);
}

}  // namespace

std::string Blanks(size_t n) { return std::string(n, ' '); }
std::string Esc(const std::string& body) { return "\x1b[" + body; }

std::vector<std::string> PlainHeading() {
  return {
      Blanks(78),
      Blanks(22) + "For the newest version of Quovalen" + Blanks(22),
      SecondAdvertLine(),
      "  DOOR Name" + Blanks(32) + "Status" + Blanks(8) + "Cost" + " " + "Pledged" + Blanks(3) + "Paid" + Blanks(2),
      "  " + std::string(74, '\xc4') + "  ",
  };
}

std::string ShortRule() {
  const std::string rule(6, '\xc4');
  return Blanks(56) + rule + " " + rule + " " + rule + "  ";
}

std::string Join(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  return all;
}

std::vector<std::string> SplitLines(const std::string& file) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final CR LF adds no empty last line, an unterminated tail still counts as a line, and empty
  // input gives none.
  while (start < file.size()) {
    size_t end = file.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(file.substr(start));
      break;
    }
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string StripEscapes(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      // Lands on the closing 'm', which the loop's increment then skips. An escape without one
      // drops the rest of the text.
      i = text.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    plain += text[i];
  }
  return plain;
}

std::vector<TestDoor> WorkedExampleDoors() {
  return {{}, {"Gold Mine", 1, 30, 45, 10}, {}, {}, {"Word Quest", 3, 25, 25, 20}};
}

std::vector<std::string> WorkedExamplePlain() {
  std::vector<std::string> plain = PlainHeading();
  plain.push_back("  Gold Mine" + Blanks(32) + "Collecting" + Blanks(6) + "$30" + Blanks(4) + "$45" + Blanks(4) +
                  "$10" + Blanks(2));
  plain.push_back("  Word Quest" + Blanks(31) + "Registered!!" + Blanks(4) + "$25" + Blanks(4) + "$25" + Blanks(4) +
                  "$25" + Blanks(2));
  plain.push_back(ShortRule());
  // Sums of the amounts printed above: 30 + 25, 45 + 25 and 10 + 25. The last uses Word Quest's
  // printed $25, not the 20 in its TestDoor entry.
  plain.push_back("  Totals" + Blanks(51) + "$55" + Blanks(4) + "$70" + Blanks(4) + "$35" + Blanks(2));
  return plain;
}

std::vector<std::string> WorkedExampleColour() {
  // The escape sequences and where they stand, by column of the plain line.
  std::vector<std::string> colour = WorkedExamplePlain();
  colour[0].insert(0, Esc("40m"));
  // Column 76 goes before column 2: the eight characters inserted at 2 would otherwise shift it to
  // 84.
  colour[1].insert(76, Esc("40m"));
  colour[1].insert(2, Esc("33;44m"));
  colour[2].insert(76, Esc("40m"));
  colour[2].insert(2, Esc("44m"));
  colour[3].insert(0, Esc("34m"));
  colour[5].insert(76, Esc("0m"));
  colour[5].insert(0, Esc("32m"));
  colour[6].insert(76, Esc("0m"));
  colour[6].insert(0, Esc("1;34m"));
  colour[7].insert(0, Esc("34m"));
  colour[8].insert(0, Esc("1;37m"));
  return colour;
}
