// Bitmaps read from BMP files written by an independent encoder, hostile
// files cut and patched from them, and pictures drawn in the program text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/bmpfile.h"
#include "compiler/define.h"
#include "compiler/modarea.h"
#include "compiler/tests/definefixture.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

// Turns small pixel lists and hand-drawn rows into stored pictures and checks the bytes that
// result. For files, encode() writes a PPM and has ImageMagick convert it to a BMP in the
// directory tmp, a "define imagefiles" block typed through lines() names that file, and body()
// fetches the stored picture for pixel() and digits() to decode. Drawn pictures skip the file and
// put their rows in the block itself. Session messages gather in shown, so tests that type several
// blocks clear it in between to keep the report count to one case.
constexpr const char* kConvert = "/usr/bin/convert";  // ImageMagick's, from the Debian package

struct BitmapTest : DefineFixture {
  std::string tmp;
  // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array. The check
  // for the converter stops the test here with an installation hint, rather than later with a
  // failed command.
  void SetUp() override {
    HeadlessFixture::SetUp();
    char t[] = "/tmp/vendrika-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    tmp = t;
    ASSERT_EQ(access(kConvert, X_OK), 0) << "imagemagick is not installed (scripts/setup.sh installs it)";
  }
  void TearDown() override {
    std::system(("rm -rf '" + tmp + "'").c_str());
    HeadlessFixture::TearDown();
  }
  // A BMP file of the pixels (rows top first, r g b each) in the format
  // ("BMP3" the 40-byte header, "BMP" the encoder's default one).
  std::string encode(const std::string& name, int32_t w, int32_t h, const std::vector<uint32_t>& rgb,
                     const std::string& format, const std::string& type = "Palette") {
    // The pixels pass through a plain-text PPM, which keeps the project's own code out of making
    // the input.
    std::string ppm = tmp + "/" + name + ".ppm", bmp = tmp + "/" + name + ".bmp";
    std::ofstream o(ppm);
    o << "P3\n" << w << " " << h << "\n255\n";
    // Shift binds tighter than &, so c >> 8 & 255 is the green byte: 0x008000 is written as "0 128
    // 0".
    for (uint32_t c : rgb) o << (c >> 16) << " " << (c >> 8 & 255) << " " << (c & 255) << "\n";
    // The converter is a separate process, so the text must be flushed to disk before it starts.
    o.close();
    // The type asks for an indexed image and -compress None for plain rows; the reader refuses a
    // file whose compression field is 1.
    std::string cmd = std::string(kConvert) + " '" + ppm + "' -compress None -type " + type + " " + format + ":'" + bmp + "'";
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return bmp;
  }
  // A file that can't be opened gives an empty vector, so callers check the size or a header field
  // before going on.
  static std::vector<uint8_t> readfile(const std::string& path) {
    std::ifstream i(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(i), {});
  }
  std::string writefile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = tmp + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  using DefineFixture::body;
  // Declaring this overload hides the inherited ones, which is why the using line above brings
  // them back.
  std::vector<uint8_t> body(const char* name) { return body(kHeadPictures, name); }
  // The colour number of a pixel (x from the left, y from the top).
  static int32_t pixel(const std::vector<uint8_t>& b, int32_t x, int32_t y) {
    // Two pixels share a byte and rows are padded to four bytes: width 3 needs 2 bytes and takes
    // 4, width 17 needs 9 and takes 12.
    int32_t w = getu16(b.data()), h = getu16(b.data() + 2), r = ((w + 1) / 2 + 3) / 4 * 4;
    // Rows lie bottom first behind the head of 5. With w 3, h 2 and r 4, pixel (2, 0) is in byte 5
    // + 4 * 1 + 1 = 10, in the high half because x is even.
    uint8_t v = b[size_t(5 + r * (h - 1 - y) + x / 2)];
    return x % 2 ? v & 15 : v >> 4;
  }
  static std::string digits(const std::vector<uint8_t>& b) {
    std::string s;
    int32_t w = getu16(b.data()), h = getu16(b.data() + 2);
    for (int32_t y = 0; y < h; ++y) {
      if (y) s += "/";
      for (int32_t x = 0; x < w; ++x) s += "0123456789ABCDEF"[pixel(b, x, y)];
    }
    return s;
  }
};

// Red, black, white / green, silver, blue in the system colours' numbers.
const std::vector<uint32_t> kSix = {0xff0000, 0x000000, 0xffffff, 0x008000, 0xc0c0c0, 0x0000ff};
// Position by position with kSix: red A, black 0, white 8, then green 4, silver 9, blue E.
const char* kSixDigits = "A08/49E";

TEST_F(BitmapTest, FourEightAndOneBitFilesInBothHeaders) {
  for (const char* format : {"BMP3", "BMP"}) {
    std::string f4 = encode("four", 3, 2, kSix, format);
    std::vector<uint8_t> raw = readfile(f4);
    ASSERT_GE(raw.size(), 30u);
    // Offset 28 of a BMP holds the bits per pixel. Checking it first proves that the encoder chose
    // the depth this part means to test.
    ASSERT_EQ(getu16(raw.data() + 28), 4) << format;
    // 17 colours make an 8-bit file; 240,0,0 is nearest to red 255.
    std::vector<uint32_t> many = {0xf00000};
    // Sixteen near-greys from 0x000001 to 0xe1e1e2, all different from 0xf00000, so the palette
    // can't fit in 4 bits.
    for (uint32_t k = 0; k < 16; ++k) many.push_back(k * 0x0f0f0f + 0x000001);
    std::string f8 = encode("eight", 17, 1, many, format);
    ASSERT_EQ(getu16(readfile(f8).data() + 28), 8) << format;
    // Nine pixels at one bit each spill into a second byte, so the step from byte to byte is
    // covered too.
    std::string f1 = encode("one", 9, 1, {0, 0xffffff, 0, 0xffffff, 0, 0, 0, 0, 0xffffff}, format, "Bilevel");
    ASSERT_EQ(getu16(readfile(f1).data() + 28), 1) << format;

    shown.clear();
    // One session serves both rounds, so a prefix keeps the second round's names apart from the
    // first's.
    std::string p = std::string(format) == "BMP3" ? "a" : "b";
    lines({"define imagefiles", p + "four \"" + f4 + "\"", p + "eight \"" + f8 + "\"", p + "one \"" + f1 + "\"",
           "end"});
    ASSERT_EQ(reports(), 0) << shown;
    std::vector<uint8_t> b4 = body((p + "four").c_str());
    ASSERT_EQ(b4.size(), 5u + 4 * 2) << format;
    EXPECT_EQ(b4[4], 0);
    EXPECT_EQ(digits(b4), kSixDigits) << format;
    std::vector<uint8_t> b8 = body((p + "eight").c_str());
    ASSERT_EQ(b8.size(), 5u + 12) << format;
    EXPECT_EQ(pixel(b8, 0, 0), 10) << format;
    // One bit per pixel is written as a colour body too.
    std::vector<uint8_t> b1 = body((p + "one").c_str());
    ASSERT_EQ(b1.size(), 5u + 8) << format;
    EXPECT_EQ(digits(b1), "080800008") << format;
  }
}

// One step away from pure red is refused here, while the 8-bit file above had 240,0,0 mapped to
// the nearest colour.
TEST_F(BitmapTest, AColourOutsideTheSystemTableIn4Bits) {
  std::vector<uint32_t> off = kSix;
  off[0] = 0xfe0000;
  std::string f = encode("off", 3, 2, off, "BMP3");
  lines({"define imagefiles", "off \"" + f + "\"", "end"});
  EXPECT_TRUE(reported(kMsgBmpColour)) << shown;
  EXPECT_TRUE(body("off").empty());
}

// The distance is the sum of the squared channel differences: 240 against 255 gives 15 * 15 = 225,
// and 1, 2, 3 against black gives 14.
TEST_F(BitmapTest, ColourDistance) {
  EXPECT_EQ(colordistance(0xf00000, 0xff0000), 15 * 15);
  EXPECT_EQ(colordistance(0x010203, 0x000000), 1 + 4 + 9);
  EXPECT_EQ(colordistance(0x01000000, 0), 256 * 256);  // the upper half as one number
}

// Every hostile file is refused with its message and leaves the module
// area, its directory and its name lists as they were.
TEST_F(BitmapTest, HostileFilesAreRefusedAndNothingRegistered) {
  std::vector<uint8_t> v3 = readfile(encode("v3", 3, 2, kSix, "BMP3"));
  std::vector<uint8_t> v5 = readfile(encode("v5", 3, 2, kSix, "BMP"));
  std::vector<uint8_t> e8;
  {
    std::vector<uint32_t> many;
    // Twenty greys need more than 16 palette entries, which gives the 8-bit file that the colour
    // count cases patch.
    for (uint32_t k = 0; k < 20; ++k) many.push_back(k * 0x0c0c0c);
    e8 = readfile(encode("e8", 20, 1, many, "BMP3"));
  }
  // 14 bytes of file header, 40 of information header and 16 palette entries of 4. The cut
  // positions below rely on this layout: 14 + 40 + 30 = 84 falls inside the palette.
  ASSERT_EQ(getu32(v3.data() + 10), 14u + 40 + 64);
  // The helpers take the file by value, so each case damages its own copy and the originals stay
  // whole.
  auto cut = [](std::vector<uint8_t> f, size_t n) { f.resize(n); return f; };
  auto u16 = [](std::vector<uint8_t> f, size_t at, uint16_t v) { putu16(f.data() + at, v); return f; };
  auto u32 = [](std::vector<uint8_t> f, size_t at, uint32_t v) { putu32(f.data() + at, v); return f; };
  // The patched offsets are BMP header fields: 10 pixel offset, 14 header size, 18 width, 22
  // height, 26 planes, 28 bits, 30 compression, 46 colour count. Some values aim at the
  // arithmetic: -2147483648 has no positive counterpart in 32 bits, and an offset of 0xfffffff0
  // wraps when a small size is added.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int32_t msg;
  } cases[] = {
      {"cut in the file header", cut(v3, 10), kMsgBmpBad},
      {"cut in the information header", cut(v3, 40), kMsgBmpBad},
      {"cut in the long header", cut(v5, 100), kMsgBmpBad},
      {"cut in the palette", cut(v3, 14 + 40 + 30), kMsgBmpBad},
      {"cut in the rows", cut(v3, v3.size() - 3), kMsgBmpBad},
      {"information header of 12", u32(v3, 14, 12), kMsgBmpBad},
      {"width 0", u32(v3, 18, 0), kMsgBmpBad},
      {"width 70000", u32(v3, 18, 70000), kMsgBmpBad},
      {"width -3", u32(v3, 18, uint32_t(-3)), kMsgBmpBad},
      {"height 0", u32(v3, 22, 0), kMsgBmpBad},
      {"height -2147483648", u32(v3, 22, 0x80000000u), kMsgBmpBad},
      {"two planes", u16(v3, 26, 2), kMsgBmpBad},
      {"compression 1", u32(v3, 30, 1), kMsgBmpBad},
      {"24 bits", u16(v3, 28, 24), kMsgBmpBad},
      {"colour count 300", u32(e8, 46, 300), kMsgBmpBad},
      {"colour count 17 in 4 bits", u32(v3, 46, 17), kMsgBmpBad},
      {"pixel offset past the end", u32(v3, 10, uint32_t(v3.size() + 10)), kMsgBmpBad},
      {"pixel offset 4 GB", u32(v3, 10, 0xfffffff0u), kMsgBmpBad},
      {"signature BN", u16(v3, 0, 'B' | 'N' << 8), kMsgBmpBad},
      {"a pixel beyond the palette", u32(e8, 46, 3), kMsgBmpBad},
      {"an empty file", {}, kMsgBmpBad},
  };
  tModuleLevel& m = h.modules.level[0];
  for (const Case& c : cases) {
    std::string path = writefile("hostile.bmp", c.file);
    int32_t fill = m.areafill, dir = dirlength(m);
    int32_t names = entrylength(m, kHeadPictures);
    // A copy of the used bytes, compared afterwards, also catches a write into the area whose fill
    // was put back.
    std::vector<uint8_t> area(m.bytes(), m.bytes() + m.areafill);
    shown.clear();
    // The write statement behind the block shows that the session takes statements again after the
    // refusal.
    lines({"define imagefiles", "bad \"" + path + "\"", "end", "write \"after\""});
    EXPECT_TRUE(reported(c.msg)) << c.what << ": " << shown;
    EXPECT_EQ(reports(), 1) << c.what << ": " << shown;
    EXPECT_NE(shown.find("after"), std::string::npos) << c.what;
    EXPECT_EQ(m.areafill, fill) << c.what;
    EXPECT_EQ(dirlength(m), dir) << c.what;
    EXPECT_EQ(entrylength(m, kHeadPictures), names) << c.what;
    EXPECT_TRUE(std::equal(area.begin(), area.end(), m.bytes())) << c.what;
    EXPECT_EQ(findresource(kHeadPictures, "bad"), 0u) << c.what;
  }
  shown.clear();
  lines({"define imagefiles", "gone \"" + tmp + "/nosuch.bmp\"", "end"});
  EXPECT_TRUE(reported(kMsgBmpOpen)) << shown;
}

TEST_F(BitmapTest, TopDownRowsAreStoredBottomRowFirst) {
  std::vector<uint8_t> f = readfile(encode("td", 3, 2, kSix, "BMP3"));
  // Flip the rows by hand and mark the height negative.
  size_t at = getu32(f.data() + 10), r = 4;
  // Three 4-bit pixels take 2 bytes, padded to 4, so each of the two rows is 4 bytes long.
  std::vector<uint8_t> rows(f.begin() + long(at), f.begin() + long(at + 2 * r));
  std::copy(rows.begin() + long(r), rows.end(), f.begin() + long(at));
  std::copy(rows.begin(), rows.begin() + long(r), f.begin() + long(at + r));
  // A negative height marks a BMP whose first row is the top one, which matches the swapped rows;
  // the picture must come out unchanged.
  putu32(f.data() + 22, uint32_t(-2));
  std::vector<uint8_t> b;
  ASSERT_EQ(bmpbody(f, &b), 0);
  EXPECT_EQ(digits(b), kSixDigits);
}

TEST_F(BitmapTest, PicturesDrawnInTheText) {
  std::string wide(80, '1');
  // p leaves its first row one pixel short and mixes letter case. In w the 80-character line and
  // the "22" after it make up one row of 100, leaving 18 pixels to pad. q has no comma in its size
  // and a blank behind its pixels.
  lines({"define datatype color", "black", "red", "green", "end",
         "define picture p", "PictureSize [3, 2]", "BackGroundColor = green", "PictureImage =", "f0", "aBc", "END p",
         "define bitmap w", "picturesize [100, 1]", "pictureimage", wide, "22", "end",
         "define picture q", "picturesize [3 1]", "pictureimage", "f0 ", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> p = body("p");
  ASSERT_EQ(p.size(), 5u + 8);
  // Byte 4 holds the background colour as its number in the data type: green is the third value.
  EXPECT_EQ(p[4], 3);
  EXPECT_EQ(digits(p), "F08/ABC");  // a short row padded with colour 8
  std::vector<uint8_t> w = body("w");
  ASSERT_EQ(w.size(), 5u + 52);
  EXPECT_EQ(digits(w), std::string(80, '1') + "22" + std::string(18, '8'));
  std::vector<uint8_t> q = body("q");
  ASSERT_EQ(q.size(), 5u + 4);
  EXPECT_EQ(q[5], 0xf0);
  // The third pixel is the padding colour 8 in the high half; the low half belongs to no pixel and
  // is 0.
  EXPECT_EQ(q[6], 0x80);

  // 400 pixels make rows of 200 bytes, and 400 rows make 80000, more than 65536.
  std::vector<std::string> huge = {"define picture h", "picturesize [400, 400]", "pictureimage", "end"};
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int32_t msg;
  } cases[] = {
      {"no size", {"define picture h", "pictureimage", "end"}, 297},
      {"height 0", {"define picture h", "picturesize [3, 0]", "pictureimage", "end"}, 297},
      {"a second image", {"define picture h", "picturesize [1, 1]", "pictureimage", "1", "pictureimage", "end"}, 297},
      {"no image", {"define picture h", "picturesize [1, 1]", "end"}, 297},
      {"a bad character", {"define picture h", "picturesize [2, 1]", "pictureimage", "1g", "end"}, 298},
      {"a body of 64 KB", huge, 553},
      {"another word", {"define picture h", "colour = 1", "end"}, 228},
  };
  for (const Case& c : cases) {
    shown.clear();
    lines(c.lines);
    lines({"write \"after\""});
    EXPECT_TRUE(reported(c.msg)) << c.what << ": " << shown;
    EXPECT_EQ(reports(), 1) << c.what << ": " << shown;
    EXPECT_NE(shown.find("after"), std::string::npos) << c.what << ": " << shown;
  }
}

}  // namespace
}  // namespace vendrika
