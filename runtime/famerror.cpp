/*
 * Lets programs reach the application error system through numbered operations on an argument
 * frame. Each operation that takes arguments reads them from the top of the frame, last argument
 * first, and checks that the reads succeeded before it acts. A failed read returns the original
 * frame position, so nothing counts as consumed. Results go back through caller addresses, which
 * are checked against the allowed region before they are written.
 */
#include "runtime/famerror.h"

#include <cstring>
#include <string>

#include "runtime/errsys.h"
#include "runtime/famframe.h"

namespace vendrika {

namespace {

// The text held in a caller's text variable (up to its NUL or its room).
std::string vartext(uint32_t addr) {
  int32_t room = famroom(addr, FAMTEXTROOM);
  const uint8_t* p = room > 0 ? famvar(addr, uint32_t(room)) : nullptr;
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size_t(room)));
}

// A text that fills the room is stored without a NUL; vartext copes with that because its scan is
// bounded by the same room.
void settext(uint32_t addr, const char* text) { famputtext(addr, famroom(addr, FAMTEXTROOM), text); }

}  // namespace

uint32_t engerror(int32_t op, uint32_t frame) {
  tFrameReader f{frame};
  switch (op) {
    case 0:
    case 4: {
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, errgetcode());
      return f.pos;
    }
    case 1: errclearcode(); return frame;
    case 2: errpopframe(); return frame;
    case 3:
    case 14: {
      int32_t code = f.value();
      if (!f.ok) return frame;
      // Operation 3 changes only the code word, while 14 also pushes a frame.
      if (op == 3)
        errsetcode(code);
      else
        errraise(code);
      return f.pos;
    }
    case 5: {
      uint32_t useraddr = f.word(), textaddr = f.word();
      int32_t number = f.value();
      if (!f.ok) return frame;
      int32_t user = 0;
      // abs of the most negative word is itself; keep it in range.
      int32_t n = number == INT32_MIN ? INT32_MAX : (number < 0 ? -number : number);
      // A stored code and its plain number work alike: -12 and 12 both look up developer error 12.
      const char* t = errtext(n, &user);
      settext(textaddr, t);
      famput(useraddr, user);
      return f.pos;
    }
    case 6: {
      uint32_t textaddr = f.word();
      int32_t user = f.value();
      if (!f.ok) return frame;
      // The variable is both input and output, so its text is copied out before the result
      // replaces it. An empty text is passed as null, which avoids a leading blank.
      std::string dev = vartext(textaddr);
      const char* t = errcompose(user, dev.empty() ? nullptr : dev.c_str());
      settext(textaddr, t);
      return f.pos;
    }
    case 7: errreset(); return frame;
    case 8: {
      uint32_t textaddr = f.word(), result = f.word();
      if (!f.ok) return frame;
      // As large as the whole argument area, so no argument is cut here.
      char buf[ERRARGBYTES];
      int r = errpoparg(buf, sizeof buf);
      if (r) settext(textaddr, buf);
      famput(result, r);
      return f.pos;
    }
    case 9:
    case 11: {
      int32_t code = f.value();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, op == 9 ? errpush(code) : errraise(code));
      return f.pos;
    }
    case 10:
    case 12: {
      const char* t = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      // Operation 10 stores an empty text as an argument; 12 skips it and still reports 1.
      famput(result, op == 10 ? erraddarg(t) : erraddargs(t));
      return f.pos;
    }
    case 13: {
      // The second text lies on top of the frame, so b is read before a.
      const char* b = f.text();
      const char* a = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, erraddargs(a, b));
      return f.pos;
    }
    case 15: {
      const char* t = f.text();
      if (!f.ok) return frame;
      erraddargs(t);
      return f.pos;
    }
    case 16: {
      const char* b = f.text();
      const char* a = f.text();
      if (!f.ok) return frame;
      erraddargs(a, b);
      return f.pos;
    }
    case 17: errshow(); return frame;
    case 18: errshutdown(); return frame;
    case 19: errlogon(); return frame;
    case 20: errlogoff(); return frame;
    case 21: errlogonly(); return frame;
    default: return frame;
  }
}

}  // namespace vendrika
