// mkcorpus --lexicon: the stop-word lexicon (lexicon.ifs) from a word list.
#include "tools/mkcorpus/lexicon.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "search/databases.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

namespace {
constexpr size_t kWordMax = 50;  // the page scanner keeps no more letters of a word

// A word as the page scanner makes it: ASCII letters, lower case.
bool plainword(const std::string& w) {
  // Capitals, digits, apostrophes and blanks within the line are refused, so "don't" is no plain
  // word here.
  if (w.empty() || w.size() > kWordMax) return false;
  for (char c : w)
    if (c < 'a' || c > 'z') return false;
  return true;
}
}  // namespace

int LexiconWrite(const std::string& listpath, const std::string& out, std::string& error, size_t* count) {
  std::ifstream in(listpath);
  if (!in) {
    error = "cannot read the word list " + listpath;
    return 1;
  }
  // The set drops repeated words and hands them on in ascending order, so the count reported is
  // that of different words.
  std::set<std::string> words;
  std::string line;
  // n also counts blank and comment lines, so the number in the error message is the line's place
  // in the file.
  for (int n = 1; std::getline(in, line); ++n) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t from = line.find_first_not_of(" \t");
    // A # starts a comment only as the first character after leading blanks; "the # article" is
    // refused as a word. Trimming turns "  the " with a carriage return into "the".
    if (from == std::string::npos || line[from] == '#') continue;
    std::string w = line.substr(from);
    if (!plainword(w)) {
      error = listpath + ":" + std::to_string(n) + ": \"" + w + "\" is not a word of 1 to 50 lower-case letters a-z";
      return 1;
    }
    words.insert(w);
  }
  if (words.empty()) {
    error = "the word list " + listpath + " holds no word";
    return 1;
  }
  // Written beside the old lexicon and renamed over it when whole.
  const std::string tmp = out + ".new";
  // Clears a temporary that an interrupted run may have left.
  std::filesystem::remove(tmp);
  tStore* st = storecreate(tmp.c_str(), sharedlevel(), kStoreDirty);
  // Data width 0: the keys alone carry the lexicon.
  tKeyFile* kf = st ? indexcreate(st, dbfmt::kLexiconWords, 0) : nullptr;
  bool ok = kf != nullptr;
  for (const std::string& w : words)
    if (ok && keyfileput(kf, w.data(), int32_t(w.size()), nullptr) == 0) ok = false;
  // The keyed file is closed before its store, also after a failed put, and a failed store close
  // prevents the rename.
  if (kf) keyfileclose(kf);
  if (st && storeclose(st) != 0) ok = false;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, out, ec);
  if (!ok || ec) {
    // Reusing ec is harmless, as the failure is already decided; a temporary that is not there
    // does not throw.
    std::filesystem::remove(tmp, ec);
    error = "cannot write the lexicon " + out;
    return 1;
  }
  if (count) *count = words.size();
  return 0;
}

int LexiconMain(const char* listpath, const char* out) {
  std::string error, target = out ? out : "lexicon.ifs";
  size_t count = 0;
  if (LexiconWrite(listpath, target, error, &count) != 0) {
    std::fprintf(stderr, "mkcorpus: %s\n", error.c_str());
    return 1;
  }
  std::printf("%zu stop words in %s\n", count, target.c_str());
  return 0;
}

}  // namespace vendrika
