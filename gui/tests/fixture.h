// Builds what the statement compiler would leave in a module level, by hand:
// the resource directory, the name lists of the resource classes, the name
// table, screen and control records with overrides, WHEN lists in the action
// area, pictures and a look body whose glyph words name them. Tests of the
// screen system, the controls and the HTML view build their screens with it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compiler/modarea.h"
#include "fakeloop.h"
#include "gui/canvas.h"
#include "gui/linelist.h"
#include "gui/listbox.h"
#include "gui/widgets.h"
#include "interp/strm.h"
#include "gui/resources.h"
#include "gui/screen.h"
#include "gui/sessions.h"
#include "gui/startup.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "platform/queue.h"
#include "store/store.h"
#include "textui/console.h"

namespace vendrika::fixture {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t at, int32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  putu16(b.data() + at, uint16_t(v));
}
inline void put32(Bytes& b, size_t at, int32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  putu32(b.data() + at, uint32_t(v));
}
inline void append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

// One override entry: type, offset into the body, variable reference.
struct Override {
  int32_t type, offset, ref;
};

inline Bytes overrides(const std::vector<Override>& ov) {
  Bytes b{uint8_t(ov.size())};
  for (const Override& o : ov) {
    b.push_back(uint8_t(o.type));
    b.push_back(uint8_t(o.offset));
    put32(b, b.size(), o.ref);
  }
  return b;
}

// Geometry of an item body.
struct Geom {
  int32_t flags = 0, x = 0, y = 0, w = 0, h = 0;
};

// An item body of a kind: geometry, then len bytes in all (extra bytes set
// by the caller); a kind without a fixed length gets byte 16 = len - 17.
inline Bytes body(int32_t kind, Geom g, int32_t len) {
  Bytes b(size_t(std::max(len, 17)), 0);
  b[0] = uint8_t(kind);
  put16(b, 1, g.flags), put16(b, 3, g.x), put16(b, 5, g.y), put16(b, 7, g.w), put16(b, 9, g.h);
  return b;
}

// A control record: overrides then a body.
inline Bytes item(const Bytes& bodybytes, const std::vector<Override>& ov = {}) {
  Bytes b = overrides(ov);
  append(b, bodybytes);
  return b;
}

// A window record body (up to and with the control count).
struct Window {
  Geom g{0, 10, 10, 300, 200};
  int32_t type = 5;  // attribute 17
  int32_t back = 0, frame = 1, caption = 0, kind = 0, enable = 0, visible = 0, modal = 0;
  int32_t menu = 0, top = 0, left = 0, bottom = 0, when = 0;
  int32_t attr[18] = {};
  bool fixedsize = false;
};

inline Bytes windowbody(const Window& w, int32_t controls) {
  Bytes b = body(255, w.g, 49);
  put16(b, 11, w.menu), put16(b, 13, w.top), put16(b, 15, w.left), put16(b, 17, w.bottom);
  put16(b, 19, w.modal);
  b[21] = uint8_t(w.back), b[22] = uint8_t(w.frame);
  put16(b, 23, w.caption);
  b[25] = uint8_t(w.kind), b[26] = uint8_t(w.enable);
  for (int i = 0; i < 18; ++i) b[27 + size_t(i)] = uint8_t(w.attr[i]);
  b[44] = uint8_t(w.type);
  if (w.fixedsize) b[43] = 1;
  b[45] = uint8_t(w.visible);
  put16(b, 46, w.when);
  b[48] = uint8_t(controls);
  return b;
}

// A screen record: overrides, the window body, and each control as its i16
// number followed by its record.
inline Bytes screen(const Window& w, const std::vector<std::pair<int32_t, Bytes>>& controls,
                    const std::vector<Override>& ov = {}) {
  Bytes b = overrides(ov);
  append(b, windowbody(w, int32_t(controls.size())));
  for (const auto& [number, rec] : controls) {
    put16(b, b.size(), number);
    append(b, rec);
  }
  return b;
}

// A picture: i16 width and height, the keyed colour byte, 4-bit pixels.
inline Bytes picture(int32_t w, int32_t h, int32_t colour) {
  Bytes b(5 + size_t(GUIdibimagesize(w, h)), 0);
  put16(b, 0, w), put16(b, 2, h);
  int32_t rowbytes = ((w + 1) / 2 + 3) / 4 * 4;
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t& p = b[5 + size_t(r * rowbytes + x / 2)];
      p |= uint8_t(x % 2 ? (colour - 1) : (colour - 1) << 4);
    }
  return b;
}

// A push button record (44 bytes).
struct Button {
  Geom g;
  int32_t align = 2, back = 10, frame = 7, pressframe = 6, caption = 0, repeat = 0, enable = 1;
  int32_t offback = 10, offtext = 2, offbitmap = 0, weight = 0, text = 1, family = 0, size = 0, bitmap = 0;
  int32_t tab = 0, tabstop = 2, tip = 0, visible = 2, when = 0;
};
inline Bytes pushbutton(const Button& k) {
  Bytes b = body(3, k.g, 44);
  b[11] = uint8_t(k.align), b[12] = uint8_t(k.back), b[13] = uint8_t(k.frame), b[14] = uint8_t(k.pressframe);
  put16(b, 15, k.caption), put16(b, 17, k.repeat);
  b[19] = uint8_t(k.enable), b[20] = uint8_t(k.offback), b[21] = uint8_t(k.offtext);
  put16(b, 22, k.offbitmap);
  b[24] = uint8_t(k.weight), b[25] = uint8_t(k.text), b[26] = uint8_t(k.family);
  put16(b, 27, k.size), put16(b, 29, k.bitmap), put16(b, 36, k.tab);
  b[38] = uint8_t(k.tabstop);
  put16(b, 39, k.tip);
  b[41] = uint8_t(k.visible);
  put16(b, 42, k.when);
  return b;
}

// A radio button (42 bytes) or check box (43 bytes) record; ref names the
// bound variable.
struct Choice {
  Geom g;
  int32_t back = 10, caption = 0, ref = 0, checked = 1, enable = 1, offtext = 2, weight = 0, text = 1;
  int32_t family = 0, size = 0, tab = 0, tabstop = 2, visible = 2, when = 0;
};
inline Bytes radiobutton(const Choice& k) {
  Bytes b = body(6, k.g, 42);
  b[12] = uint8_t(k.back);
  put16(b, 13, k.caption), put32(b, 15, k.ref), put16(b, 19, k.checked);
  b[21] = uint8_t(k.enable), b[23] = uint8_t(k.offtext), b[24] = uint8_t(k.weight), b[25] = uint8_t(k.text);
  b[26] = uint8_t(k.family);
  put16(b, 27, k.size), put16(b, 29, k.tab);
  b[31] = uint8_t(k.tabstop), b[39] = uint8_t(k.visible);
  put16(b, 40, k.when);
  return b;
}
inline Bytes checkbox(const Choice& k) {
  Bytes b = body(7, k.g, 43);
  b[12] = uint8_t(k.back);
  put16(b, 14, k.caption), put32(b, 16, k.ref), put16(b, 20, k.checked);
  b[22] = uint8_t(k.enable), b[24] = uint8_t(k.offtext), b[25] = uint8_t(k.weight), b[26] = uint8_t(k.text);
  b[27] = uint8_t(k.family);
  put16(b, 28, k.size), put16(b, 30, k.tab);
  b[32] = uint8_t(k.tabstop), b[40] = uint8_t(k.visible);
  put16(b, 41, k.when);
  return b;
}

// A pull-down body: u16 length, then records whose offsets count from the
// body's start. Siblings are written in a row, each one's children after.
struct MenuEntry {
  std::string text;
  int32_t hot = 0;
  int32_t flags = 0;  // 2 separator, 4 check mark, 64 disabled; 1, 8, 16 are set here
  std::string accel;
  int32_t when = 0;
  std::vector<MenuEntry> kids;
};
inline int32_t menurecords(Bytes& b, const std::vector<MenuEntry>& list, bool top) {
  std::vector<size_t> at;
  for (const MenuEntry& e : list) {
    at.push_back(b.size());
    Bytes r(8, 0);
    r[0] = uint8_t(e.flags | (e.kids.empty() && !top ? 1 : 0) | (top ? 16 : 0) | (e.accel.empty() ? 0 : 8));
    r[1] = uint8_t(e.hot);
    r[6] = uint8_t(e.text.size());
    r.insert(r.end(), e.text.begin(), e.text.end());
    if (!e.accel.empty()) {
      r.push_back(uint8_t(e.accel.size()));
      r.push_back(0);
      r.insert(r.end(), e.accel.begin(), e.accel.end());
    }
    if (r[0] & 1) put16(r, 2, e.when);
    append(b, r);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (i + 1 < list.size()) put16(b, at[i] + 4, int32_t(at[i + 1]));
    if (!list[i].kids.empty()) put16(b, at[i] + 2, menurecords(b, list[i].kids, false));
  }
  return list.empty() ? 0 : int32_t(at[0]);
}
inline Bytes pulldown(const std::vector<MenuEntry>& titles) {
  Bytes b(2, 0);
  menurecords(b, titles, true);
  put16(b, 0, int32_t(b.size()));
  return b;
}

// A module level of the main session written by hand.
class Module {
 public:
  explicit Module(int32_t level = 0) : level_(level) {
    tModuleLevel& m = lv();
    putu16(m.bytes(), kDir);
    std::memset(m.bytes() + 2, 0, kDir - 2);
    m.areafill = kDir;
    next_ = kFirstFree;
    actionfill_ = 2;
  }
  tModuleLevel& lv() { return curmodules->level[level_]; }

  // A counted text in the name table; its word index.
  int32_t name(const std::string& text) {
    int32_t* t = lv().nametable();
    int32_t at = t[0];
    uint8_t* r = reinterpret_cast<uint8_t*>(t + at);
    r[0] = uint8_t(text.size());
    std::memcpy(r + 1, text.data(), text.size());
    t[0] = at + int32_t(text.size()) / 4 + 1;
    ++t[1];
    return at;
  }
  // A control caption: length, hot-key position (0 none), the text.
  int32_t caption(const std::string& text, int32_t hot = 0) {
    return name(std::string(1, char(hot)) + text);
  }
  // A directory entry with a body; its offset.
  int32_t entry(const Bytes& b) {
    int32_t e = next_;
    next_ += 6;
    EXPECT_LE(next_, kDir);
    uint8_t* a = lv().bytes();
    uint32_t at = uint32_t(lv().areafill);
    std::memcpy(a + at, b.data(), b.size());
    putu32(a + e, at);
    putu16(a + e + 4, uint16_t(b.size()));
    lv().areafill += int32_t(b.size());
    return e;
  }
  // A named resource of a class; its name handle. The class's name list is
  // written again at the end of the area each time.
  uint32_t resource(int32_t cls, const std::string& nm, const Bytes& b) {
    int32_t e = b.empty() ? next_ : entry(b);
    if (b.empty()) next_ += 6;  // an entry without a body
    int32_t typed = name(nm);
    auto& recs = lists_[cls];
    Bytes r{uint8_t(nm.size() + 7)};
    r.insert(r.end(), nm.begin(), nm.end());
    r.push_back(0);
    put16(r, r.size(), e);
    r.push_back(0);
    put16(r, r.size(), typed);
    // A name given again names the new resource, in its old place.
    size_t slot = recs.size();
    for (size_t i = 0; i < recs.size(); ++i)
      if (recs[i].size() == r.size() && std::memcmp(recs[i].data() + 1, r.data() + 1, nm.size() + 1) == 0) slot = i;
    if (slot == recs.size()) recs.push_back(r);
    else recs[slot] = r;
    Bytes list{0, 0, 0};
    put16(list, 1, int32_t(recs.size()));
    uint32_t value = 0;
    for (size_t i = 0; i < recs.size(); ++i) {
      if (i == slot) value = uint32_t(list.size() + 1 + nm.size() + 1);
      append(list, recs[i]);
    }
    uint8_t* a = lv().bytes();
    uint32_t at = uint32_t(lv().areafill);
    std::memcpy(a + at, list.data(), list.size());
    putu32(a + cls, at);
    putu16(a + cls + 4, uint16_t(list.size()));
    lv().areafill += int32_t(list.size());
    return uint32_t(level_) << 14 | value;
  }
  // Bytes in the action area (a WHEN list); their position.
  int32_t actions(const Bytes& b) {
    int32_t at = actionfill_;
    std::memcpy(rtptr<uint8_t>(lv().actions) + at, b.data(), b.size());
    actionfill_ += int32_t(b.size());
    lv().actionfill = actionfill_;
    return at;
  }
  // A name handle as a 14-bit field value.
  static int32_t field(uint32_t handle) { return int32_t(handle & 0xffff); }

 private:
  static constexpr int32_t kDir = 2 + 6 * 120;
  static constexpr int32_t kFirstFree = 44;
  int32_t level_;
  int32_t next_ = 0;
  int32_t actionfill_ = 2;
  std::map<int32_t, std::vector<Bytes>> lists_;
};

// A WHEN list.
struct When {
  Bytes b;
  When& on(int32_t event, const Bytes& action) {
    b.push_back(uint8_t(event));
    append(b, action);
    return *this;
  }
  Bytes end() const {
    Bytes r = b;
    r.push_back(0);
    return r;
  }
};
inline Bytes act(int32_t kind) { return Bytes{uint8_t(kind)}; }
inline Bytes act16(int32_t kind, int32_t v) {
  Bytes b{uint8_t(kind)};
  put16(b, 1, v);
  return b;
}
inline Bytes act32(int32_t kind, int32_t v) {
  Bytes b{uint8_t(kind)};
  put32(b, 1, v);
  return b;
}
inline Bytes acttext(int32_t kind, const std::string& t) {
  Bytes b{uint8_t(kind), uint8_t(t.size())};
  b.insert(b.end(), t.begin(), t.end());
  b.push_back(0);
  return b;
}

// A look body: bytes 42 (caption alignment) and 49 (title height), and the
// glyph words given, each naming a picture handle.
inline Bytes look(int32_t titleheight, const std::map<int32_t, uint32_t>& glyphs) {
  Bytes b(200, 0);
  b[49] = uint8_t(titleheight);
  for (const auto& [word, handle] : glyphs) put16(b, size_t(2 * word), int32_t(handle));
  return b;
}

// A LISTBOX record (item kind 2) over the stream built-in word ref holds.
struct ListRec {
  Geom g{0, 10, 10, 200, 120};
  int32_t ref = 7, items = 0, bitmaps = 0, vbar = 1, hbar = 1, enable = 1, when = 0, hot = 0;
};

inline Bytes listbox(const ListRec& k) {
  Bytes b = body(2, k.g, 55);
  b[12] = 9;
  put32(b, 13, k.bitmaps);
  b[17] = 2;
  put32(b, 18, k.ref);
  b[22] = uint8_t(k.enable);
  b[23] = 8, b[24] = 14, b[26] = 1, b[30] = 7, b[31] = 9;
  b[32] = uint8_t(k.hbar);
  put32(b, 34, k.items);
  put16(b, 38, k.hot);
  put16(b, 45, 1);
  b[47] = 2, b[48] = uint8_t(k.vbar), b[50] = 2;
  put16(b, 51, k.when);
  b[53] = 8, b[54] = 1;
  return b;
}

// The lists' controls over item lists in a memory store, each read by a
// stream a built-in word holds; all freed, and the constructors removed,
// with the object.
struct ListSources {
  ListSources() {
    GUIwidgetreset();
    GUIlistsregister();
  }
  ~ListSources() {
    for (int32_t kind : {2, 9, 15, 17, 19}) GUIsetconstructor(kind, nullptr);
    GUIwidgetreset();
    for (auto [l, s] : made) {
      strmrelease(s);
      listclose(l);
    }
    storeclose(mem);
    storefree(drv);
  }
  ListSources(const ListSources&) = delete;
  ListSources& operator=(const ListSources&) = delete;
  tStream* make(int32_t word, const std::vector<std::string>& lines);
  // The line list of the first built control of the item kind, or null.
  static tListWidget* first(int32_t type) {
    for (tControl* c = GUIwalkobj(nullptr); c; c = GUIwalkobj(c))
      if (c->type == type) return c->widget >= 0 ? static_cast<tListWidget*>(GUIwidget(c->widget)) : nullptr;
    return nullptr;
  }
  tStoreDriver* drv = filestorecreate(0, 0);
  tStore* mem = storecreate(nullptr, drv, 0);
  std::vector<std::pair<tItemList*, tStream*>> made;
};

// A variable for overrides: built-in word k (module 0), set to v.
inline int32_t var(int32_t k, int32_t v) {
  builtinwords()[k] = v;
  return k;
}

inline tStream* ListSources::make(int32_t word, const std::vector<std::string>& lines) {
  tItemList* l = listcreate(mem, 0);
  for (const std::string& t : lines) listinsert(l, t.data(), uint32_t(t.size()), nullptr);
  tStream* s = strmopenfile(l, "L", 0, 0);
  made.push_back({l, s});
  var(word, int32_t(rtaddr(s)));
  return s;
}

// The desktop, the main window, the main session and an empty screen layer.
class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    clockvirtual(1700000000, 5000);
    desktopinit(800, 600);
    pinputreset();
    GUIcanvasreset();
    dialogclear();
    ASSERT_NE(GUImaincreate(0, 0, 640, 480), 0);
    GUImainshow();
    wndcallouts = tWndCallouts{};
    ppump();
    sessionsreset();
    sessionscreen = tSessionScreenHooks{};
    fake::install();
    sessions.dictunits = sessions.codeunits = sessions.dataunits = 10;
    ASSERT_EQ(sessioncreate(&sessions.main, kSessionAreaBytes, kSessionNameWords, kSessionActionBytes), 0);
    sessionswitch(&sessions.main);
    activeconsole().ttyquiet = 1;
    GUIscreenreset();
    startup.looktable = 0;
    mod = std::make_unique<Module>();
  }
  void TearDown() override {
    wndcallouts = tWndCallouts{};
    GUIscreenreset();
    mod.reset();
    for (uint8_t* p : copies) freemem(p);
    copies.clear();
    for (int32_t i = 0; i < sessions.count; ++i)
      if (sessions.table[i]) sessionclose(sessions.table[i]);
    sessionswitch(&sessions.main);
    sessionfree();
    sessionsreset();
    cmdloophooks = tCmdLoopHooks{};
    clockreal();
  }
  // A copy of b in the arena with extra bytes of room behind it.
  uint8_t* arena(const Bytes& b, size_t extra = 0) {
    uint8_t* p = static_cast<uint8_t*>(getmem(b.size() + extra));
    std::memcpy(p, b.data(), b.size());
    copies.push_back(p);
    return p;
  }
  std::unique_ptr<Module> mod;
  std::vector<uint8_t*> copies;
};

}  // namespace vendrika::fixture
