// A control class for tests: every slot logs "<number>:<slot>" and answers
// what the test scripted for that object and slot (0 by default, -1 for
// slot 15 unless scripted). Its constructor builds an object from an item
// body: geometry, tab index at body +11, enable at +12, visibility at +13.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gui/screen.h"

namespace vendrika::mock {

inline std::vector<std::string> log;
inline std::map<std::pair<int32_t, int32_t>, int32_t> answers;  // (number, slot) -> answer
inline std::vector<int32_t> built;                              // kinds constructed

template <int S>
int32_t slotfn(tControl* o) {
  log.push_back(std::to_string(o->number) + ":" + std::to_string(S));
  auto it = answers.find({o->number, S});
  return it != answers.end() ? it->second : 0;
}

template <int... S>
tClassTable maketable(std::integer_sequence<int, S...>) {
  tClassTable t;
  ((t.slot[S] = slotfn<S>), ...);
  return t;
}

inline const tClassTable& table() {
  static const tClassTable t = maketable(std::make_integer_sequence<int, 27>{});
  return t;
}

inline int32_t construct(uint8_t* body, tControl* parent) {
  tControl* o = static_cast<tControl*>(getmem(sizeof(tControl)));
  GUIctlinit(o, parent ? parent->Level : 0);
  o->ControlJump = GUIregisterclass(&table());
  o->type = body[0];
  o->flags = geti16(body + 1);
  o->x = geti16(body + 3), o->y = geti16(body + 5), o->width = geti16(body + 7), o->height = geti16(body + 9);
  o->tabindex = body[11];
  o->enable = body[12] ? body[12] : 1;
  o->visibility = body[13] ? body[13] : 2;
  built.push_back(body[0]);
  GUIlinkobj(o, parent);
  return 0;
}

// Installs the constructor for the kinds given (others are left as they are).
inline void install(std::initializer_list<int32_t> kinds) {
  log.clear();
  answers.clear();
  built.clear();
  for (int32_t k : kinds) GUIsetconstructor(k, construct);
}

inline void uninstall() {
  for (int32_t k = 1; k <= kItemKinds; ++k) GUIsetconstructor(k, nullptr);
}

// A standalone object of the mock class linked under parent.
inline tControl* object(tControl* parent, int32_t number, int32_t x, int32_t y, int32_t w, int32_t h,
                        int32_t tab = 0, int32_t flags = 0) {
  tControl* o = static_cast<tControl*>(getmem(sizeof(tControl)));
  GUIctlinit(o, 0);
  o->ControlJump = GUIregisterclass(&table());
  o->type = 9;
  o->x = x, o->y = y, o->width = w, o->height = h;
  o->tabindex = tab;
  o->enable = 1;
  o->flags = flags;
  build.nextnumber = number;
  GUIlinkobj(o, parent);
  return o;
}

}  // namespace vendrika::mock
