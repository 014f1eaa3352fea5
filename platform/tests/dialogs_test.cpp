#include "platform/dialogs.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

TEST(Dialogs, HeadlessAnswersAreScriptedElseTheDefault) {
  dialogclear();
  filedialog open;
  open.initialname = "notes.txt";
  std::string path;
  EXPECT_TRUE(dlgfilechoose(open, path));
  EXPECT_EQ(path, "notes.txt") << "the default button takes the initial name";
  filedialog blank;
  EXPECT_FALSE(dlgfilechoose(blank, path));
  EXPECT_EQ(path, "");

  dialogscript({true, "/tmp/chosen"});
  dialogscript({false, "/ignored"});
  EXPECT_TRUE(dlgfilechoose(open, path));
  EXPECT_EQ(path, "/tmp/chosen");
  EXPECT_FALSE(dlgfilechoose(open, path));
  EXPECT_EQ(path, "");

  EXPECT_TRUE(dlgprintchoose({PRINTDLG_SETUP}));
  dialogscript({false, ""});
  EXPECT_FALSE(dlgprintchoose({PRINTDLG_PRINT}));
  dlgmessagebox("Title", "Text", MSGICON_STOP);

  const auto& log = dialoglog();
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0].kind, DLG_OPEN);
  EXPECT_EQ(log[3].path, "");
  EXPECT_EQ(log[4].printform, PRINTDLG_SETUP);
  EXPECT_EQ(log[6].kind, DLG_MESSAGE);
  EXPECT_EQ(log[6].title, "Title");
  EXPECT_EQ(log[6].icon, MSGICON_STOP);
  dialogclear();
  EXPECT_TRUE(dialoglog().empty());
}

TEST(Dialogs, ABackEndAnswersInstead) {
  struct fake : dialogbackend {
    int boxes = 0;
    void messagebox(const std::string&, const std::string&, int) override { ++boxes; }
    bool filechoose(const filedialog& d, std::string& p) override {
      p = d.save ? "saved" : "opened";
      return true;
    }
    bool printchoose(const printdialog&) override { return false; }
  } b;
  dialogclear();
  dialogsetbackend(&b);
  filedialog d;
  d.save = true;
  std::string path;
  EXPECT_TRUE(dlgfilechoose(d, path));
  EXPECT_EQ(path, "saved");
  EXPECT_FALSE(dlgprintchoose({}));
  dlgmessagebox("t", "x", 0);
  EXPECT_EQ(b.boxes, 1);
  EXPECT_EQ(dialoglog().size(), 3u) << "still recorded";
  dialogsetbackend(nullptr);
  dialogclear();
}

}  // namespace
}  // namespace vendrika
