#include "interp/recordio.h"

#include "interp/catalog.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/runerror.h"

namespace vendrika {

void dbrecordio() {
  tWorkState& w = workstate();
  tArea& c = w.codearea;
  int32_t at = w.pc;
  if (!c.holds(at, 3)) return setmsg(kErrBeyondLimit);
  int32_t def = c.at(at + 1), form = c.at(at + 2);
  w.pc = at + 2;
  w.iostatus = 0;
  if (!isfiledef(def)) return setmsg(kMsgRecordNoFile);
  if (form != kRecordClear) return setmsg(kMsgNotAvailable);
  if (closefiledef(def) != 0) setmsg(kMsgRecordClose);
}

}  // namespace vendrika
