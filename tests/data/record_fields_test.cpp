// The field tables of both records against their layouts, written here by
// hand: every offset, width and kind, the fields tiling the record exactly,
// and each key once.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "data/control_file.h"
#include "data/door_table.h"

namespace {

// One row of a layout. Rows are matched to the table by index, so they must stand in the table's
// own order. The width is the declared one, not the bytes taken.
struct ExpectedField {
  int offset;
  int width;
  FieldKind kind;
};

constexpr FieldKind kText = FieldKind::CountedText;
constexpr FieldKind kBytes = FieldKind::ByteRun;

// Both arrays come by reference so that their lengths are deduced. The fatal length check leaves
// only this function: the calling test still runs its remaining checks.
template <typename Record, size_t N, size_t M>
void ExpectLayout(const RecordField<Record> (&fields)[N], const ExpectedField (&expected)[M], int recordSize) {
  ASSERT_EQ(N, M);
  std::set<std::string> keys;
  // Where the next field must start. Starting from 0 also pins the first field to the start of the
  // record.
  int end = 0;
  for (size_t i = 0; i < N; ++i) {
    const RecordField<Record>& f = fields[i];
    SCOPED_TRACE(f.key);
    EXPECT_EQ(f.offset, expected[i].offset);
    EXPECT_EQ(f.width, expected[i].width);
    EXPECT_EQ(f.kind, expected[i].kind);
    // A counted text of width N takes N+1 bytes; each field starts where the
    // one before it ends.
    EXPECT_EQ(FieldSize(f), expected[i].kind == kText ? expected[i].width + 1 : expected[i].width);
    EXPECT_EQ(f.offset, end);
    end = f.offset + FieldSize(f);
    EXPECT_TRUE(keys.insert(f.key).second) << "the key is there twice";
    // Compared by address: the lookup must give the table's own element, not an equal copy or
    // another field with the same key.
    EXPECT_EQ(FieldNamed(fields, f.key), &f);
  }
  // Catches a tail left uncovered, which the offset checks inside the loop can't see.
  EXPECT_EQ(end, recordSize);
}

TEST(RecordFieldsTest, ControlRecord) {
  const ExpectedField expected[] = {
      {0, 6, kText},    {7, 12, kText},   {20, 20, kText},  {41, 20, kText},  {62, 40, kText},
      {103, 6, kBytes}, {109, 40, kText}, {150, 12, kText}, {163, 12, kText}, {176, 12, kText},
      {189, 12, kText}, {202, 1, kBytes}, {203, 40, kText}, {244, 12, kText}, {257, 12, kText},
      {270, 3, kBytes}, {273, 70, kText}, {344, 70, kText}, {415, 70, kText},
  };
  // The last text starts at 415 and takes 70 + 1 bytes, which gives 486.
  ExpectLayout(kControlFields, expected, 486);
  EXPECT_EQ(kControlRecordSize, 486);
  // The three fields the program reads, by the names the TOML form gives them.
  const struct {
    const char* key;
    int offset;
  } used[] = {{"bulletin_dir", 109}, {"colour_file", 150}, {"plain_file", 163}};
  int interpreted = 0;
  // The loop below looks only at the named fields, so this count is what catches a further field
  // marked as interpreted.
  for (const ControlField& f : kControlFields) interpreted += f.interpreted ? 1 : 0;
  EXPECT_EQ(interpreted, 3);
  for (const auto& u : used) {
    SCOPED_TRACE(u.key);
    const ControlField* f = FieldNamed(kControlFields, u.key);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->offset, u.offset);
    EXPECT_TRUE(f->interpreted);
  }
}

TEST(RecordFieldsTest, DoorRecord) {
  const ExpectedField expected[] = {
      {0, 8, kText},
      {9, 40, kText},
      {50, 1, FieldKind::Number8},
      {51, 2, FieldKind::Number16},
      {53, 2, FieldKind::Number16},
      {55, 2, FieldKind::Number16},
      {57, 26, kBytes},
      {83, 70, kText},
      {154, 70, kText},
      {225, 70, kText},
      {296, 70, kText},
      {367, 70, kText},
  };
  // Numbers and byte runs take just their width: 55 + 2 = 57, then 57 + 26 = 83. The last text
  // ends at 367 + 71 = 438.
  ExpectLayout(kDoorFields, expected, 438);
  EXPECT_EQ(kDoorRecordSize, 438);
  const struct {
    const char* key;
    int offset;
  } used[] = {{"name", 9}, {"status", 50}, {"cost", 51}, {"pledged", 53}, {"paid", 55}};
  int interpreted = 0;
  for (const DoorField& f : kDoorFields) interpreted += f.interpreted ? 1 : 0;
  EXPECT_EQ(interpreted, 5);
  for (const auto& u : used) {
    SCOPED_TRACE(u.key);
    const DoorField* f = FieldNamed(kDoorFields, u.key);
    // Fatal, because the next lines dereference the pointer.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->offset, u.offset);
    EXPECT_TRUE(f->interpreted);
  }
  // Each named constant must be the table's element itself, so equal contents at another address
  // would fail.
  EXPECT_EQ(&kNameField, FieldNamed(kDoorFields, "name"));
  EXPECT_EQ(&kStatusField, FieldNamed(kDoorFields, "status"));
  EXPECT_EQ(&kCostField, FieldNamed(kDoorFields, "cost"));
  EXPECT_EQ(&kPledgedField, FieldNamed(kDoorFields, "pledged"));
  EXPECT_EQ(&kPaidField, FieldNamed(kDoorFields, "paid"));
}

}  // namespace
