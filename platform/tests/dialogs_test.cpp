/*
 * Checks the file, print and message dialogs when they run headless, through a back end and on
 * screen. Headless, scripted answers are used up in order, and after them comes the default
 * answer. Each call is also logged, whoever answered it, so the tests clear the log first and then
 * count its entries. The log, the back end and the screen switch outlast a test and are put back
 * at its end.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include "platform/msgboxscreen.h"
#include "platform/queue.h"
#include "platform/window.h"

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
  // With no script and no initial name there is nothing to accept, so the answer is Cancel and the
  // path is emptied.
  EXPECT_FALSE(dlgfilechoose(blank, path));
  EXPECT_EQ(path, "");

  dialogscript({true, "/tmp/chosen"});
  dialogscript({false, "/ignored"});
  EXPECT_TRUE(dlgfilechoose(open, path));
  EXPECT_EQ(path, "/tmp/chosen");
  EXPECT_FALSE(dlgfilechoose(open, path));
  EXPECT_EQ(path, "");

  // Without a script the print dialog answers OK.
  EXPECT_TRUE(dlgprintchoose({PRINTDLG_SETUP}));
  dialogscript({false, ""});
  EXPECT_FALSE(dlgprintchoose({PRINTDLG_PRINT}));
  dlgmessagebox("Title", "Text", MSGICON_STOP);

  const auto& log = dialoglog();
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0].kind, DLG_OPEN);
  // A scripted Cancel drops its path: "/ignored" is not logged either.
  EXPECT_EQ(log[3].path, "");
  EXPECT_EQ(log[4].printform, PRINTDLG_SETUP);
  EXPECT_EQ(log[6].kind, DLG_MESSAGE);
  EXPECT_EQ(log[6].title, "Title");
  EXPECT_EQ(log[6].icon, MSGICON_STOP);
  dialogclear();
  EXPECT_TRUE(dialoglog().empty());
}

TEST(Dialogs, ABackEndAnswersInstead) {
  // Sets the path from the save flag, which shows that the request reaches the back end.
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
  // The back end is a local object, so it must be unregistered before the test returns.
  dialogsetbackend(nullptr);
  dialogclear();
}

// On screen the file dialogs are not drawn yet: they answer Cancel (with a
// box saying so), never the suggested name, so a Save cannot overwrite a file
// nobody chose. The print dialog keeps its default answer.
TEST(Dialogs, OnScreenFileDialogsAnswerCancel) {
  desktopinit(640, 480);
  psetwndproc(nullptr);
  dialogclear();
  pwcreateinfo ci;
  ci.width = 640, ci.height = 480, ci.visible = true;
  int under = pwcreate(ci);
  pwsetfocus(under);
  screendialogs(true);
  for (bool save : {true, false}) {
    filedialog d;
    d.save = save;
    d.initialname = "results.htm";
    // Starts non-empty to show that Cancel clears it.
    std::string path = "left over";
    EXPECT_FALSE(dlgfilechoose(d, path)) << save;
    EXPECT_EQ(path, "") << save;
  }
  EXPECT_TRUE(dlgprintchoose({}));
  screendialogs(false);
  const auto& log = dialoglog();
  // Two entries for each file dialog, the box and then the dialog itself, and one for the print
  // dialog.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].kind, DLG_MESSAGE);
  EXPECT_EQ(log[0].title, "Save As");
  EXPECT_EQ(log[0].text, "The file dialog cannot be shown in this version; nothing was saved.");
  EXPECT_EQ(log[1].kind, DLG_SAVE);
  EXPECT_FALSE(log[1].ok);
  EXPECT_EQ(log[1].path, "");
  EXPECT_EQ(log[2].title, "Open");
  EXPECT_EQ(log[3].kind, DLG_OPEN);
  EXPECT_FALSE(log[3].ok);
  // Headless again: the default button takes the suggested name, as before.
  filedialog d;
  d.save = true;
  d.initialname = "results.htm";
  std::string path;
  EXPECT_TRUE(dlgfilechoose(d, path));
  EXPECT_EQ(path, "results.htm");
  pwdestroy(under);
  dialogclear();
}

}  // namespace
}  // namespace vendrika
