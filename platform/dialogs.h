// Modal dialogs: message boxes, the open and save file dialogs and the print
// dialog.
//
// Every dialog is recorded. Without a back end (headless, the default) it is
// answered at once: by the next scripted answer the test queued, else by the
// default button. A back end that draws dialogs on screen registers itself
// with dialogsetbackend and then answers instead; dialogs are still recorded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vendrika {

enum dialogkind : int { DLG_MESSAGE = 1, DLG_OPEN = 2, DLG_SAVE = 3, DLG_PRINT = 4 };
enum msgboxicon : int { MSGICON_INFO = 0, MSGICON_EXCLAMATION = 1, MSGICON_STOP = 2 };
enum printdlgform : int { PRINTDLG_PRINT = 0, PRINTDLG_SETUP = 1, PRINTDLG_DEFAULT = 2 };

// File dialog option flags.
enum : uint32_t {
  FILEDLG_MULTISELECT = 1,
  FILEDLG_CREATEPROMPT = 2,
  FILEDLG_FILEMUSTEXIST = 4,
  FILEDLG_HIDEREADONLY = 8,
  FILEDLG_NOCHANGEDIR = 16,
  FILEDLG_OVERWRITEPROMPT = 32,
  FILEDLG_PATHMUSTEXIST = 64,
  FILEDLG_READONLY = 128,
};

struct filedialog {
  bool save = false;
  std::string title;                                         // empty: the default title
  std::vector<std::pair<std::string, std::string>> filters;  // (description, pattern)
  std::string initialname;
  std::string initialdir;
  std::string defaultext;
  uint32_t flags = 0;
};

struct printdialog {
  int form = PRINTDLG_PRINT;
};

// One dialog as it was asked and answered.
struct dialogrecord {
  int kind = 0;
  std::string title;
  std::string text;  // message text; for file dialogs the initial name
  int icon = 0;      // message boxes
  filedialog file;   // file dialogs
  int printform = 0; // print dialogs
  bool ok = false;   // the answer: OK / chosen
  std::string path;  // the chosen file
};

// A scripted answer for the next dialog.
struct dialoganswer {
  bool ok = true;
  std::string path;  // file dialogs: the file chosen
};

// On-screen back end; answers the dialog (it may run its own modal loop).
class dialogbackend {
 public:
  virtual ~dialogbackend() = default;
  virtual void messagebox(const std::string& title, const std::string& text, int icon) = 0;
  // True when a file was chosen; path holds it.
  virtual bool filechoose(const filedialog& d, std::string& path) = 0;
  virtual bool printchoose(const printdialog& d) = 0;
};

void dialogsetbackend(dialogbackend* b);

// A message box with an OK button; returns when it is closed.
void dlgmessagebox(const std::string& title, const std::string& text, int icon);
// The open or save dialog; true with path set when a file was chosen. The
// default button chooses the initial name (none: cancel).
bool dlgfilechoose(const filedialog& d, std::string& path);
// The print dialog in one of its forms; true for OK (the default button).
bool dlgprintchoose(const printdialog& d);

// Test side: queue answers, read and clear the record.
void dialogscript(const dialoganswer& a);
const std::vector<dialogrecord>& dialoglog();
void dialogclear();

}  // namespace vendrika
