// The editor's screen in layout 4 with four buffers, a marked block, the
// status row and an open prompt, compared with a checked-in image.
// VENDRIKA_UPDATE_GOLDEN=1 rewrites it.
#include <cstdlib>

#include "compiler/langdesc.h"
#include "devtools/tests/edtfixture.h"
#include "interp/cmdloop.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/png.h"
#include "platform/tests/golden.h"

namespace vendrika {
namespace {

const char* kGolden = VENDRIKA_SOURCE_DIR "/devtools/tests/golden/editor_layout4.png";

using EditorGolden = EdtFixture;

TEST_F(EditorGolden, LayoutFourWithAMarkedBlockAndAPrompt) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  if (!pfontcreate("Courier New", 12, 0, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
  std::string why;
  ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  start();
  fill({"sets", "  m 10", "end", "variables", "  sales (m)", "end", "write center 'Totals'"});
  go(4);
  key(11);
  go(6);
  key(11);
  key(45);  // layout 4
  for (int p = 2; p <= 4; ++p) {
    key(30 + p);
    for (int i = 1; i <= p + 1; ++i) {
      if (i > 1) key(12);
      type("buffer " + std::to_string(p) + " line " + std::to_string(i));
    }
  }
  key(31);
  EXPECT_EQ(key(40), 53);
  cmdprompt(53);
  for (char c : std::string("sales")) {
    inputstate().event = 256 + uint8_t(c);
    cmdloop();
  }
  vendrika::testing::ExpectDesktopMatchesGolden(kGolden, "editor_layout4_actual.png");
  langfree();
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
}

}  // namespace
}  // namespace vendrika
