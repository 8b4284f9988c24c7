// CSV fields as a spreadsheet reads them, never run as formulas.
#include <gtest/gtest.h>

#include "data/csv.h"

namespace {

TEST(Csv, FieldsAreQuotedAndKeptFromRunningAsFormulas) {
  const std::pair<std::string, std::string> cases[] = {
      {"Janey", "Janey"},
      {"", ""},
      {"Smith, Jo", "\"Smith, Jo\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {" padded ", "\" padded \""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"'Tis", "''Tis"},
      {"a=b", "a=b"},
      // A spreadsheet that splits at semicolons sees one cell.
      {"a;=1+1", "\"a;=1+1\""},
      {"=1;2", "\"'=1;2\""},
  };
  for (const auto& [text, field] : cases) {
    EXPECT_EQ(EncodeCsvField(text), field) << text;
    std::vector<std::string> fields;
    ASSERT_TRUE(DecodeCsvLine(field + "," + field, fields));
    EXPECT_EQ(fields, (std::vector<std::string>{text, text})) << field;
  }
  std::vector<std::string> fields;
  EXPECT_FALSE(DecodeCsvLine("\"open", fields));
}

}  // namespace
