// The dataset writer, proven by a round trip: datasets compiled from DEFINE
// blocks are written back as text, the text compiled in a fresh session
// gives the same records, and written again the same text.
#include "devtools/dsetwriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compiler/modarea.h"
#include "devtools/tests/writerfixture.h"
#include "interp/workarea.h"

namespace vendrika {
namespace {

struct DatasetWriter : testing::HeadlessWriter {
  const std::vector<std::string> prefix{"define dataset control", "end", "define datatype shade", "light", "dark", "end"};

  // The dataset's body and its properties block, as bytes.
  std::vector<uint8_t> record(const std::string& name) {
    int32_t len = 0;
    const uint8_t* b = resourcebody(findresource(kHeadDatasets, name), kHeadDatasets, &len);
    EXPECT_NE(b, nullptr) << name;
    if (!b) return {};
    std::vector<uint8_t> r(b, b + len);
    if (const uint32_t block = getu32(b + 8)) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(h.work.codearea.word(int32_t(block)));
      const int32_t size = geti16(p + 4) + geti16(p + 2);
      r.insert(r.end(), p, p + size);
      r[8] = r[9] = r[10] = r[11] = 0;  // where the block lies
    }
    return r;
  }
  std::string write(const std::string& name) {
    std::string why;
    EXPECT_EQ(writedatasetfile(findresource(kHeadDatasets, name), 2, dir, &why), 0) << why;
    return read(dir + "/" + name + ".glm");
  }
  // A fresh session that compiles the prefix and then the text's lines.
  void fresh(const std::string& text) {
    TearDown();
    SetUp();
    lines(prefix);
    std::istringstream in(text);
    std::vector<std::string> l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    lines(l);
  }
};

TEST_F(DatasetWriter, DatasetsAndInstancesRoundTrip) {
  lines(prefix);
  lines({"define dataset gauge", "define properties", "level datatype = bytevalue initialvalue = 9",
         "span datatype = shortvalue(3) initialvalue [1, -2, 300]", "reach datatype = longvalue initialvalue = 70000",
         "alias datatype = bytevalue baseproperty = level", "plain datatype = shortvalue", "tone datatype = shade initialvalue = dark", "hue datatype = shade", "end",
         "define variable reading", "datatype = integer", "initialvalue = 42", "end",
         "define variable label", "datatype = string(10)", "initialvalue = \"abcdefghij\"", "end",
         "define variable empty", "datatype = string(4)", "end",
         "define procedure reset", "end", "end",
         "define gauge dial", "define variable extra", "datatype = integer", "end", "end"});
  const std::string gauge = write("gauge"), dial = write("dial");
  EXPECT_EQ(gauge,
            "DEFINE DATASET gauge\n"
            "   DEFINE PROPERTIES\n"
            "      level, DataType = ByteValue, InitialValue = 9\n"
            "      span, DataType = ShortValue(3), InitialValue[1, -2, 300]\n"
            "      reach, DataType = LongValue, InitialValue = 70000\n"
            "      alias, DataType = ByteValue, BaseProperty = level\n"
            "      plain, DataType = ShortValue\n"
            // A data-type property's initial value is kept in its default byte.
            "      tone, DataType = shade, InitialValue = dark\n"
            "      hue, DataType = shade\n"
            "END PROPERTIES\n"
            "   DEFINE VARIABLE reading\n"
            "      DataType = Integer(8)\n"
            "      InitialValue = 42\n"
            "   END reading\n"
            // A text filling its whole length is written whole.
            "   DEFINE VARIABLE label\n"
            "      DataType = String(10)\n"
            "      InitialValue = \"abcdefghij\"\n"
            "   END label\n"
            "   DEFINE VARIABLE empty\n"
            "      DataType = String(4)\n"
            "   END empty\n"
            "   DEFINE PROCEDURE reset\n"
            "   END reset\n"
            "END gauge\n");
  EXPECT_EQ(dial.rfind("DEFINE gauge dial\n", 0), 0u) << dial;
  const auto g1 = record("gauge"), d1 = record("dial");
  const int32_t data1 = h.work.dataarea.fill;

  fresh(gauge + dial);
  EXPECT_EQ(record("gauge"), g1);
  EXPECT_EQ(record("dial"), d1);
  EXPECT_EQ(h.work.dataarea.fill, data1);
  EXPECT_EQ(write("gauge"), gauge);
  EXPECT_EQ(write("dial"), dial);
}

// Lengths and offsets of a properties block are checked against it.
TEST_F(DatasetWriter, ABlockRunningPastItsRoomStops) {
  std::vector<uint8_t> b(9 + 10, 0);
  b[8] = 1;
  b[9] = 30;  // a definition longer than the block
  EXPECT_EQ(writeproperties(b.data(), int32_t(b.size()), 0, 1), kGenBadRecord);
  b[9] = 10;
  b[10] = 'a';
  b[19 - 5] = 3;  // a byte value with an initial value past the block
  putu16(b.data() + 4, 200);
  EXPECT_EQ(writeproperties(b.data(), int32_t(b.size()), 0, 1), kGenBadRecord);
  EXPECT_EQ(writeproperties(b.data(), 5, 0, 1), kGenBadRecord);
}

}  // namespace
}  // namespace vendrika
