/*
 * Gets each dialog's answer from the back end if one is set, else from a queue of scripted
 * answers, else from a default, and logs question and answer together. The record is added after
 * the answer, so a dialog opened while a back end is still busy with another is logged before it.
 */
#include "platform/dialogs.h"

#include <deque>

namespace vendrika {

namespace {
dialogbackend* backend = nullptr;
std::deque<dialoganswer> script;
std::vector<dialogrecord> records;

bool scripted(dialoganswer& a) {
  if (script.empty()) return false;
  a = script.front();
  script.pop_front();
  return true;
}
}  // namespace

// The pointer is kept but not owned: the object must outlive its use here.
void dialogsetbackend(dialogbackend* b) { backend = b; }

void dlgmessagebox(const std::string& title, const std::string& text, int icon) {
  dialogrecord r;
  r.kind = DLG_MESSAGE;
  r.title = title;
  r.text = text;
  r.icon = icon;
  r.ok = true;
  if (backend) {
    backend->messagebox(title, text, icon);
  } else {
    dialoganswer a;
    scripted(a);  // a message box has only OK; the answer is used up
  }
  records.push_back(r);
}

bool dlgfilechoose(const filedialog& d, std::string& path) {
  dialogrecord r;
  r.kind = d.save ? DLG_SAVE : DLG_OPEN;
  r.title = d.title;
  r.text = d.initialname;
  r.file = d;
  if (backend) {
    r.ok = backend->filechoose(d, path);
  } else {
    dialoganswer a;
    if (scripted(a)) {
      r.ok = a.ok;
      path = a.ok ? a.path : std::string();
    } else {
      r.ok = !d.initialname.empty();
      path = r.ok ? d.initialname : std::string();
    }
  }
  // Whatever a back end left in path on a cancel is dropped, from the record too.
  if (!r.ok) path.clear();
  r.path = path;
  records.push_back(r);
  return r.ok;
}

bool dlgprintchoose(const printdialog& d) {
  dialogrecord r;
  r.kind = DLG_PRINT;
  r.printform = d.form;
  if (backend) {
    r.ok = backend->printchoose(d);
  } else {
    dialoganswer a;
    r.ok = scripted(a) ? a.ok : true;
  }
  records.push_back(r);
  return r.ok;
}

void dialogscript(const dialoganswer& a) { script.push_back(a); }
// The reference shows the live log, which later dialogs extend and dialogclear() empties.
const std::vector<dialogrecord>& dialoglog() { return records; }
void dialogclear() {
  records.clear();
  script.clear();
}

}  // namespace vendrika
