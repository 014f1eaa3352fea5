// Dispatch of the intrinsic family operations to their services.
#include <string>

#include "interp/evalexpr.h"
#include "net/engnet.h"
#include "runtime/famerror.h"
#include "runtime/famframe.h"
#include "runtime/famos.h"
#include "runtime/rtfile.h"
#include "search/family.h"

namespace vendrika {

namespace {

// Frames of the families served by later parts of the system, item by item
// from the frame pointer: 'w' a word, 't' an inline text. While a service is
// missing its call still takes exactly these items, so the value stack stays
// in step, and reports that nothing ran.
const char* const kGuiFrames[51] = {
    "w", "", "wwww", "w", "ww", "w", "wwww", "wwwwwwww", "wwwwwww", "ww",         // 0-9
    "ww", "w", "www", "www", "www", "ww", "w", "w", "wtwwww", "wwwwww",          // 10-19
    "www", "wwwwwww", "wtwwww", "twwww", "", "w", "", "wwwww", "ww", "www",      // 20-29
    "wtt", "ww", "wwwww", "w", "wwwww", "ww", "", "", "wwwww", "",               // 30-39
    "w", "ww", "wwwwww", "www", "tw", "w", "w", "www", "ww", "ww",              // 40-49
    "w"};
const char* const kScreenFrames[18] = {"t",  "wt", "wt", "wt", "t", "wt", "t", "wt", "t",
                                      "t",  "ww", "t",  "t",  "tww", "ww", "ww", "wwt", "t"};
const char* const kTipFrames[4] = {"", "w", "w", "wwwwww"};

}  // namespace

const char* famframelayout(int32_t family, int32_t op) {
  if (op < 0) return nullptr;
  switch (family) {
    case 186: return op < 51 ? kGuiFrames[op] : nullptr;
    case 194: return op < 18 ? kScreenFrames[op] : nullptr;
    case 206: return op < 4 ? kTipFrames[op] : nullptr;
    case 225: return op == 9 ? "w" : nullptr;
    default: return nullptr;
  }
}

namespace {

// Takes the items of a layout; the frame unchanged when one cannot be read.
uint32_t consume(const char* layout, uint32_t frame) {
  tFrameReader f{frame};
  for (const char* p = layout; *p; ++p) {
    if (*p == 't')
      f.text();
    else
      f.word();
  }
  return f.ok ? f.pos : frame;
}

void notbuilt(int32_t family) {
  std::string title = "Engine " + std::to_string(family);
  const char* text = "This engine is not yet operational";
  if (exprhooks.msgbox)
    exprhooks.msgbox(title.c_str(), text, 2);
  else
    standincalls += "msgbox '" + title + "' '" + text + "' 2\n";
}

}  // namespace

uint32_t callfamily(int32_t family, int32_t op, uint32_t frame) {
  int32_t slot = family == 225 ? 40 : family - 185;
  if (slot >= 0 && slot <= 40 && exprhooks.family[slot]) return exprhooks.family[slot](op, frame);
  switch (family) {
    case 188: return engos(op, frame);
    case 190: return engfile(op, frame);
    case 195: return engerror(op, frame);
    case 197: return engmisc(op, frame);
    case 199: return frame;
    case 200: return engnet(op, frame);
    case 201: return engprocstub(op, frame);
    case 203: return engproc(op, frame);
    case 204: return engnone(op, frame);
    case 185: case 189: case 191: case 192: case 193: case 198: case 205:
      notbuilt(family);
      return frame;
    case 202: {
      engsearchregion(famdata);
      uint32_t next = engsearch(op, frame);
      if (engsearchstatus() == kEngBadAddress) fambadaddress = 1;
      return next;
    }
    case 186: case 194: case 206: case 225: {
      const char* layout = famframelayout(family, op);
      if (!layout) return frame;  // an operation the family does not have
      uint32_t next = consume(layout, frame);
      // engsys 6 redraws and takes nothing; only a service that should have
      // run reports its absence.
      if (!(family == 225 && op != 9)) setmsg(kErrUnknownOp);
      return next;
    }
    default:
      // 187 and 196 belong to the data store; until they are installed a
      // call reports so and takes nothing.
      notbuilt(family);
      setmsg(kErrUnknownOp);
      return frame;
  }
}

}  // namespace vendrika
