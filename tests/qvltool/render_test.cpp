// qvltool render: the picture libansilove makes of a bulletin, read back.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel
  // Rows are stored top down without padding: in a picture 640 wide, pixel (36, 40) starts at (40
  // * 640 + 36) * 3 = 76908. Nothing checks the range, so callers must know the size first.
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Returns a picture of 0 by 0 when the file cannot be opened or decoded, which the size checks of
// the test then catch.
Png ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Png png;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGB;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) png.width = png.height = 0;
  return png;
}

TEST(QvltoolRenderTest, EightyColumnsAndTheAdvertisingBand) {
  if (std::string why = RenderUnavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  std::string examples = std::string(QUOVALEN_SOURCE_DIR) + "/examples";
  std::filesystem::copy(examples + "/QVL.CTL", dir / "QVL.CTL");
  std::filesystem::copy(examples + "/QVL.DAT", dir / "QVL.DAT");
  std::filesystem::create_directory(dir / "BULLETIN");
  ASSERT_EQ(RunProgram(QuovalenBinary(), dir.path()).exitCode, 0);
  RunResult render = RunQvltool(dir.path(), {"render", "BULLETIN/QVLCOL.ANS", "-o", "bulletin.png"});
  ASSERT_EQ(render.exitCode, 0) << render.err;

  Png png = ReadPng(dir / "bulletin.png");
  const int lines = 14;  // five heading lines, seven listed doors, the short rule and the totals
  ASSERT_EQ(png.width, 80 * 8);
  ASSERT_EQ(png.height, lines * 16);
  // Line 3, column 5: a blank inside the blue band; column 1 is outside it.
  const unsigned char* band = png.At(4 * 8 + 4, 2 * 16 + 8);
  const unsigned char* outside = png.At(0 * 8 + 4, 2 * 16 + 8);
  EXPECT_TRUE(band[0] == 0 && band[1] == 0 && band[2] == 170)
      << int(band[0]) << "," << int(band[1]) << "," << int(band[2]);
  EXPECT_TRUE(outside[0] == 0 && outside[1] == 0 && outside[2] == 0);
}

}  // namespace
