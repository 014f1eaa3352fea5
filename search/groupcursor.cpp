/*
 * Copies a specification's engine groups into a new store and hands out a cursor over the copy.
 * gcopy owns the store and the cursor, and dropcopy releases both at the start of the next call,
 * even if that call then fails.
 */
#include "search/groupcursor.h"

#include <string>
#include <vector>

#include "interp/famstore.h"
#include "runtime/arena.h"
#include "search/uspcstore.h"
#include "store/grouptree.h"

namespace vendrika {

namespace {

struct Copy {
  uint32_t store = 0;
  tTreeCursor* cursor = nullptr;
};
Copy gcopy;

void dropcopy() {
  if (gcopy.cursor) {
    // The handle goes first, while the cursor's address still stands for it, and the store last,
    // since the copied tree lives in it.
    famhandledrop(rtaddr(gcopy.cursor));
    TreeCursorFree(&gcopy.cursor);
  }
  if (gcopy.store) uspcstoreclose(gcopy.store);
  gcopy = Copy{};
}

}  // namespace

uint32_t EngineGroupsCursor(UserSpec spec) {
  dropcopy();
  const GroupTree* from = UserSpecValid(spec) ? spectree(UserSpecGetEngineGroups(spec)) : nullptr;
  if (!from || !from->ok()) return 0;
  const std::vector<GroupTree::Group> groups = from->list();
  uint32_t store = uspcstorecreate();
  uint32_t names = store ? speckeyscreate(store, 0) : 0;
  uint32_t members = names ? speckeyscreate(store, 0) : 0;
  GroupTree* to = members ? spectree(spectreecreate(store, names, members)) : nullptr;
  bool ok = to && to->ok();
  for (const GroupTree::Group& g : groups) {
    ok = ok && to->add(g.name);
    for (const std::string& m : g.members) ok = ok && to->add(g.name, &m);
  }
  tTreeCursor* c = ok ? TreeCursorCreate(to->root()) : nullptr;
  // Closing the store discards a half-made copy.
  if (!c) {
    if (store) uspcstoreclose(store);
    return 0;
  }
  gcopy = Copy{store, c};
  famhandleadd(rtaddr(c), kHandleCursor);
  return rtaddr(c);
}

}  // namespace vendrika
