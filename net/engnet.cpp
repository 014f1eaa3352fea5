/*
 * Maps numbered operations of interpreted programs onto conversation, scrambler, CGI and dial-up
 * calls. A case with arguments reads all its frame items, tests ok once, makes the call, writes
 * results through addresses taken from the frame and returns the position behind the items. The
 * return value is thus only a frame position; outcomes reach the program through its own
 * variables. engnet hands the conversation numbers to engconv, where three of them share transfer.
 */
#include "net/engnet.h"

#include <cstring>

#include "net/cgi.h"
#include "net/conversation.h"
#include "net/ras.h"
#include "runtime/arena.h"
#include "runtime/famframe.h"

namespace vendrika {

namespace {

using framereader = tFrameReader;

// The caller's variables and buffers: null (and nothing written) unless the
// address lies in the region programs may use.
int32_t readvar(uint32_t addr, int32_t fallback) { return famget(addr, fallback); }
void writevar(uint32_t addr, int32_t v) { famput(addr, v); }
// A length of 0 is asked for as 1 byte, so a valid address still gives a pointer and null keeps
// meaning an unusable address or a negative length.
char* buffer(uint32_t addr, int32_t n) {
  if (n < 0) return nullptr;
  return reinterpret_cast<char*>(famvar(addr, uint32_t(n == 0 ? 1 : n)));
}

// Transfers of the conversation operations: 3 end, 14 receive, 18 send.
uint32_t transfer(int op, uint32_t frame) {
  framereader f{frame};
  // Each initializer ends before the next begins, so the items leave the frame in the order
  // written. Reading them as arguments of one call would leave that order open.
  uint32_t lenaddr = f.word(), bufaddr = f.word();
  int32_t conv = f.value();
  uint32_t result = f.word();
  if (!f.ok) return frame;
  int32_t length = readvar(lenaddr, 0);
  char* buf = buffer(bufaddr, length);
  int32_t code;
  if (op == 3) {
    if (!buf) length = 0;  // nothing to drain into
    code = CsvEndConv(conv, buf, &length);
  } else if (!buf && length > 0) {
    // Without a usable buffer nothing is transferred: the program gets length 0 and the failure
    // code of its direction.
    length = 0;
    code = op == 14 ? CSV_RECVFAILED : CSV_SENDFAILED;
  } else {
    code = op == 14 ? CsvRecvConvData(conv, buf, &length) : CsvSendConvData(conv, buf, &length);
  }
  writevar(lenaddr, length);
  writevar(result, code);
  return f.pos;
}

}  // namespace

uint32_t engconv(int op, uint32_t frame) {
  framereader f{frame};
  switch (op) {
    case 0: {
      uint32_t idaddr = f.word();
      int32_t conf = f.value();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      // The variable goes both ways: its value, or -1 when it cannot be read, is passed in, and
      // what CsvBeginConv leaves there is written back.
      int32_t conv = readvar(idaddr, -1);
      int32_t code = CsvBeginConv(conf, &conv);
      writevar(idaddr, conv);
      writevar(result, code);
      return f.pos;
    }
    case 1: {
      uint32_t idaddr = f.word();
      int32_t port = f.value();
      const char* address = f.text();
      const char* party = f.text();
      const char* name = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      int id = -1;
      // The frame runs from last argument to first, so the call takes the items in reverse. id
      // stays -1 unless the call sets it.
      int32_t code = CsvConfSocket(name, party, address, port, &id);
      writevar(idaddr, id);
      writevar(result, code);
      return f.pos;
    }
    case 3:
    case 14:
    case 18:
      return transfer(op, frame);
    case 15: {
      uint32_t idaddr = f.word();
      const char* name = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      int id = -1;
      int32_t code = CsvConfFromRegistry(name, &id);
      writevar(idaddr, id);
      writevar(result, code);
      return f.pos;
    }
    case 16: {
      uint32_t result = f.word();
      if (!f.ok) return frame;
      writevar(result, CsvShutdown());
      return f.pos;
    }
    case 19: {
      int32_t retries = f.value(), send = f.value(), receive = f.value(), listen = f.value(), conf = f.value();
      if (!f.ok) return frame;
      CsvSetTimeouts(conf, listen, receive, send, retries);
      return f.pos;
    }
    case 20: {
      const char* name = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      writevar(result, CsvConfToRegistry(name));
      return f.pos;
    }
    default:
      return frame;
  }
}

uint32_t engnet(int op, uint32_t frame) {
  framereader f{frame};
  switch (op) {
    case 0:
    case 1:
    case 3:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
    case 20:
      return engconv(op, frame);
    case 2: {
      uint32_t textaddr = f.word();
      uint32_t n = 0;
      const char* record = f.text(&n);
      if (!f.ok) return frame;
      char plain[129] = "";
      // A record under 128 bytes is not unscrambled: the single zero byte of plain goes out, an
      // empty text.
      int len = 1;
      if (n >= 128) len = fieldunscramble(record, plain);
      if (char* out = buffer(textaddr, len)) std::memcpy(out, plain, size_t(len));
      return f.pos;
    }
    case 4: {
      uint32_t recaddr = f.word();
      const char* text = f.text();
      if (!f.ok) return frame;
      char record[SCRAMBLED_SIZE];
      int done = fieldscramble(text, record);
      // When fieldscramble answers 0 only the first two bytes of record are copied out, so it must
      // have set those.
      int len = done ? SCRAMBLED_SIZE : 2;
      if (char* out = buffer(recaddr, len)) std::memcpy(out, record, size_t(len));
      return f.pos;
    }
    case 5: {
      uint32_t sizeaddr = f.word(), bufaddr = f.word(), result = f.word();
      if (!f.ok) return frame;
      int32_t size = readvar(sizeaddr, 0);
      char* buf = buffer(bufaddr, size);
      // 6 is the answer when there is no usable buffer and cgiread is not called.
      int32_t code = buf ? cgiread(buf, &size) : 6;
      writevar(result, code);
      return f.pos;
    }
    case 6: {
      int32_t selector = f.value();
      const char* text = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      writevar(result, rasfind(text, selector));
      return f.pos;
    }
    case 7: {
      int32_t mode = f.value();
      const char* password = f.text();
      const char* user = f.text();
      const char* entry = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      writevar(result, int32_t(rasdial(entry, user, password, mode)));
      return f.pos;
    }
    case 8:
    case 10: {
      uint32_t conn = f.word(), result = f.word();
      if (!f.ok) return frame;
      writevar(result, op == 8 ? rashangup(conn) : rasstatus(conn));
      return f.pos;
    }
    case 9: {
      uint32_t bufaddr = f.word(), result = f.word();
      if (!f.ok) return frame;
      // The room is what the arena holds behind the address, at most the
      // documented size.
      int room = ENGNET_NAMESROOM;
      while (room > 0 && !buffer(bufaddr, room)) room /= 2;
      // The halving finds a power of two, not the exact room: with 300 bytes available, 1024 and
      // 512 fail and 256 is used. At 0 nothing fits and the result is -1.
      char* buf = room > 0 ? buffer(bufaddr, room) : nullptr;
      writevar(result, buf ? rasentrynames(buf, room) : -1);
      return f.pos;
    }
    case 11: {
      int32_t size = f.value();
      uint32_t bufaddr = f.word();
      int32_t code = f.value();
      if (!f.ok) return frame;
      // A size of 0 or less, or a bad address, skips the call, but the items still count as
      // consumed.
      if (char* buf = size > 0 ? buffer(bufaddr, size) : nullptr) rasstatetext(code, buf, size);
      return f.pos;
    }
    case 12: {
      uint32_t result = f.word();
      if (!f.ok) return frame;
      writevar(result, int32_t(rasload()));
      return f.pos;
    }
    case 13:
      rasunload();
      // Nothing was read, so the position does not move; an unknown number or an unreadable frame
      // gives the same answer.
      return frame;
    default:
      return frame;
  }
}

}  // namespace vendrika
