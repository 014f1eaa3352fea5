/*
 * Runs the file sort statement from its record in the code area: the names and key text are
 * decoded first, then the input is read whole into memory, cut into views, ordered and written
 * out. The views point into that one text buffer, which has to stay alive and unchanged until the
 * writing is done. Helpers report failure by a zero index, a false result or a message number, and
 * exesortfile makes sure a message is set.
 */
#include "interp/sortfile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/outline.h"
#include "runtime/rtfile.h"

namespace vendrika {

namespace {

// A text operand at i (a counted text, or 0 and an operand that holds a
// text); the index behind it, 0 with msgno set.
int32_t textoperand(int32_t i, std::string* out) {
  int32_t n = codeword(i);
  if (n > 0) {
    // The n bytes are packed four to a word behind the count, so a count of 5 takes 2 words and
    // the next operand starts at i + 3. The range is checked before the pointer is used.
    if (n > kLineMax || !codearea().holds(i + 1, (n + 3) / 4)) {
      setmsg(kErrBeyondLimit);
      return 0;
    }
    out->assign(reinterpret_cast<const char*>(codearea().word(i + 1)), size_t(n));
    return i + 1 + (n + 3) / 4;
  }
  int32_t d = i + 1;
  tOperandValue v;
  if (!getoperand(&d, 1, v)) return 0;
  if (v.kind <= 0) {
    setmsg(kMsgSortKeys);
    return 0;
  }
  *out = v.text.c_str();
  return d;
}

// A file name operand at i built with the run-time prefix and file rule.
int32_t nameoperand(int32_t i, std::string* out) {
  // The name is built in the shared line buffer, so its length is reset first and the result is
  // copied out before another name is built.
  sessionstate().out.linelen = 0;
  int32_t next = getfilename(i);
  if (workstate().msgno) return 0;
  *out = rtfilename(linebuffer());
  return next;
}

bool readwhole(const std::string& name, std::string* text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream b;
  b << in.rdbuf();
  if (in.bad()) return false;
  *text = std::move(b).str();
  return true;
}

// Writes the lines to a temporary file beside name and renames it over
// name, so a failure leaves name as it was. 0, or the message number.
int32_t writelines(const std::string& name, const std::vector<std::string_view>& lines) {
  // The temporary shares the target's directory because rename cannot cross file systems; mkstemp
  // fills in the X's in place.
  std::string tmpl = name + ".sortXXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return kMsgSortWrite;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    std::remove(tmpl.c_str());
    return kMsgSortWrite;
  }
  bool ok = true;
  for (std::string_view l : lines) {
    ok = ok && std::fwrite(l.data(), 1, l.size(), f) == l.size() && std::fputc('\n', f) != EOF;
  }
  // The calls stand left of && so that flush, sync and close run even after a failed write; fclose
  // also has to release fd.
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmpl.c_str(), name.c_str()) != 0) {
    std::remove(tmpl.c_str());
    return kMsgSortWrite;
  }
  return 0;
}

}  // namespace

bool sortkeys(std::string_view text, std::vector<tSortKey>* keys) {
  keys->clear();
  size_t at = 0;
  // The <= gives a trailing comma one more, empty group, which is refused: after "1," at is 2,
  // equal to the size.
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    std::string group(text.substr(at, end - at));
    std::istringstream in(group);
    long n[3] = {0, 1, 0};
    int count = 0;
    std::string word;
    while (in >> word) {
      char* stop = nullptr;
      long v = std::strtol(word.c_str(), &stop, 10);
      if (*stop != 0) return false;
      if (count < 3) n[count] = v;
      ++count;
    }
    if (count == 0 || n[0] < 1 || n[0] > kLineMax || n[1] < 1 || n[1] > kLineMax) return false;
    // "5 3 1" becomes column 4, length 3, descending.
    keys->push_back({int32_t(n[0] - 1), int32_t(n[1]), n[2] != 0});
    at = end + 1;
  }
  return !keys->empty();
}

std::vector<std::string_view> sortlines(std::string_view text, const std::vector<tSortKey>& keys,
                                        const std::string& collate) {
  std::vector<std::string_view> lines;
  // A line feed at the very end adds no empty line, since at then equals the size.
  for (size_t at = 0; at < text.size();) {
    size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    lines.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  const bool weighted = collate.size() == 256;
  auto weight = [&](std::string_view l, size_t i) {
    auto c = uint8_t(i < l.size() ? l[i] : ' ');
    return weighted ? int32_t(uint8_t(collate[c])) : int32_t(c);
  };
  std::stable_sort(lines.begin(), lines.end(), [&](std::string_view a, std::string_view b) {
    for (const tSortKey& k : keys) {
      for (int32_t i = 0; i < k.length; ++i) {
        int32_t d = weight(a, size_t(k.column + i)) - weight(b, size_t(k.column + i));
        if (d != 0) return k.descending ? d > 0 : d < 0;
      }
    }
    return false;
  });
  return lines;
}

void exesortfile() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  std::string input, output, keytext;
  bool haskeys = false;
  int32_t i = nameoperand(at + 1, &input);
  // At most eight clauses are read, so a damaged record cannot keep the loop going; a repeated tag
  // replaces the earlier value.
  for (int32_t guard = 0; i > 0 && guard < 8 && codeword(i) != 0; ++guard) {
    int32_t tag = codeword(i);
    if (tag == 1) {
      i = textoperand(i + 1, &keytext);
      haskeys = true;
    } else if (tag == 2) {
      i = nameoperand(i + 1, &output);
    } else {
      setmsg(kErrBeyondLimit);
      i = 0;
    }
  }
  if (i == 0 || codeword(i) != 0) {
    if (!w.msgno) setmsg(kErrBeyondLimit);
    return;
  }
  // pc moves to the closing 0 before the keys are checked, so later failures still leave it there.
  w.pc = i;
  std::vector<tSortKey> keys;
  if (!haskeys || !sortkeys(keytext, &keys)) return setmsg(kMsgSortKeys);
  // Writing back over the input works because its whole text is in memory by then.
  if (output.empty()) output = input;
  std::string text;
  try {
    if (!readwhole(input, &text)) {
      // The name stays in the line buffer for the report.
      std::snprintf(linebuffer(), size_t(kLineBufSize), "%s", input.c_str());
      return setmsg(kMsgSortInput);
    }
    std::vector<std::string_view> lines = sortlines(text, keys, sessionstate().fmt.collate);
    if (int32_t m = writelines(output, lines)) setmsg(m);
  } catch (const std::bad_alloc&) {
    setmsg(kMsgSortMemory);
  }
}

}  // namespace vendrika
