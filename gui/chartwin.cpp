// The chart window. The chart is recorded as it is drawn and painted again
// from the record, so a window that is covered or repainted keeps its chart.
#include "gui/chartwin.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/canvas.h"
#include "compiler/modarea.h"
#include "gui/resources.h"
#include "gui/startup.h"
#include "gui/windows.h"
#include "interp/chart.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

struct tChartOp {
  char kind;  // p pen, m move, l line, t text, c circle
  int32_t a, b, c;
  std::string s;
};

// The pictures by chart object.
std::map<uint32_t, std::vector<tChartOp>>& pictures() {
  static std::map<uint32_t, std::vector<tChartOp>> p;
  return p;
}
uint32_t lastchart = 0;

void replay(tControl* o, const std::vector<tChartOp>& ops) {
  // The chart is laid out in console cells: its text is in the console font
  // whatever font the paint context had.
  GUIsetfont(2, 0, 0, 0);
  GUIsettextcolor(1, -1);
  for (const tChartOp& op : ops) {
    switch (op.kind) {
      case 'p': GUIsetpen(op.a); GUIsettextcolor(op.a, -1); break;
      case 'm': GUImoveto(o->left + op.a, o->top + op.b); break;
      case 'l': GUIlineto(o->left + op.a, o->top + op.b); break;
      case 't': GUItextout(o->left + op.a, o->top + op.b, 0, 0, op.s.data(), int(op.s.size()), 0); break;
      case 'c': GUIarc(o->left + op.a, o->top + op.b, op.c); break;
      default: break;
    }
  }
}

int32_t chartpaint(tControl* o) {
  auto it = pictures().find(ca(o));
  if (it == pictures().end()) return -1;
  replay(o, it->second);
  return 0;
}

int32_t chartdestroy(tControl* o) {
  pictures().erase(ca(o));
  if (lastchart == ca(o)) lastchart = 0;
  return 0;
}

const tClassTable& chartclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slPaint] = chartpaint;
    c.slot[slDestroy] = chartdestroy;
    return c;
  }();
  return t;
}

class tWinChart : public tChartCanvas {
 public:
  tWinChart(tControl* o, int32_t back) : obj(ca(o)) {
    paper = back;
    width = o->fullw;
    height = o->fullh;
    cellw = startup.cellw > 0 ? startup.cellw : 8;
    cellh = startup.cellh > 0 ? startup.cellh : 12;
  }
  void pen(int32_t colour) override { add({'p', colour, 0, 0, {}}); }
  void moveto(int32_t x, int32_t y) override { add({'m', x, y, 0, {}}); }
  void lineto(int32_t x, int32_t y) override { add({'l', x, y, 0, {}}); }
  void text(int32_t x, int32_t y, const char* s, int32_t n) override {
    if (s && n > 0) add({'t', x, y, 0, std::string(s, size_t(n))});
  }
  void circle(int32_t cx, int32_t cy, int32_t r) override { add({'c', cx, cy, r, {}}); }
  bool finish(bool keep) override {
    tControl* o = live();
    if (!o) return false;
    // A chart that failed leaves its window empty rather than half drawn.
    if (!keep) ops.clear();
    pictures()[obj] = std::move(ops);
    GUIbeginpaint(o->window);
    chartpaint(o);
    GUIendpaint();
    return true;
  }

 private:
  void add(tChartOp op) { ops.push_back(std::move(op)); }
  // The object, unless its window was closed while the chart was drawn.
  tControl* live() const {
    tControl* o = ctl(obj);
    return o && o->ControlJump == GUIregisterclass(&chartclass()) ? o : nullptr;
  }
  uint32_t obj;
  std::vector<tChartOp> ops;
};

tChartCanvas* chartwindow() {
  uint32_t h = resfindname(kHeadScreens, "scrnkalvirochart");
  if (!h) {
    setmsg(kMsgNoChartScreen);
    return nullptr;
  }
  // A chart is output: the window a person works in stays the active one.
  int32_t active = wl.active;
  tScreen* w = GUIscreenbuild(h, 0, GUIcurwin());
  if (!w) {
    setmsg(kMsgNoChartWindow);
    return nullptr;
  }
  if (active >= 0 && active != w->window && wl.active != active && GUIwinobj(active)) GUIwinactivate(active, 1);
  tControl* o = static_cast<tControl*>(getmem(sizeof(tControl)));
  if (!o) {
    setmsg(kMsgNoChartWindow);
    return nullptr;
  }
  GUIctlinit(o, int32_t(h >> 14));
  o->ControlJump = GUIregisterclass(&chartclass());
  o->type = kTypeSession;
  o->enable = 1;
  GUIlinkobj(o, w);
  pictures()[ca(o)];
  lastchart = ca(o);
  return new tWinChart(o, w->BackColour);
}

}  // namespace

void GUIinstallcharthook() { chartwindowhook = chartwindow; }

tControl* GUIlastchart() { return ctl(lastchart); }

void GUIchartreset() {
  pictures().clear();
  lastchart = 0;
}

}  // namespace vendrika
