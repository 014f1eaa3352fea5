// Shared helpers of the store tests: a scratch folder and file readers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/arena.h"
#include "store/databank.h"
#include "store/store.h"

namespace vendrika {

// A word stream in a memory store whose first 8 words are a bank header with
// word 0 = 2: the ground the bank, array and segment tests build on.
struct WordStreamFixture : ::testing::Test {
  void SetUp() override {
    lv = filestorecreate(0, 0);
    st = storecreate(nullptr, lv, 0);
    s = streamcreate(st);
    io = streamwordio(s);
    uint32_t hdr[8] = {2, 0, 0, 0, 0, 0, 0, 0}, pos;
    ASSERT_EQ(io.append(io.ctx, hdr, 8, &pos), 0);
  }
  void TearDown() override {
    streamclose(s);
    storeclose(st);
    storefree(lv);
  }
  tStoreDriver* lv;
  tStore* st;
  tRecStream* s;
  tWordIO io;
};

class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "vstoreXXXXXX").string();
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    path_ = mkdtemp(buf.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::vector<uint8_t> readfile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void writefile(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Header record k (1-based) of page 1 of a file image.
inline std::vector<uint32_t> headerrec(const std::vector<uint8_t>& img, uint32_t k) {
  std::vector<uint32_t> r;
  for (int i = 0; i < 5; ++i) r.push_back(getu32(img.data() + (k - 1) * 20 + 4 * i));
  return r;
}

// Damaged leaf chains of a name tree: each leaf is (key count, index of the
// leaf its next-leaf word points at); the root is leaf 0. Keys rise along
// the chain, so only the links are wrong.
struct LeafChain {
  const char* what;
  std::vector<std::pair<uint32_t, uint32_t>> leaves;
};

inline std::vector<LeafChain> damagedchains() {
  std::vector<LeafChain> c = {
      {"an empty leaf linked to itself", {{0, 0}}},
      {"two empty leaves linked to each other", {{0, 1}, {0, 0}}},
      {"a leaf with keys linked to itself", {{3, 0}}},
      {"keys, then empty leaves in a ring", {{2, 1}, {0, 2}, {0, 3}, {0, 1}}},
      {"a long ring of empty leaves", {}},
  };
  for (uint32_t i = 0; i < 40; ++i) c.back().leaves.push_back({0, i == 39 ? 5 : i + 1});
  return c;
}

// Appends the chain's leaves to a bank's words; returns leaf 0's position.
inline uint32_t appendchain(tWordIO& io, const LeafChain& c, uint32_t value = 8) {
  // One pad word first, so that no leaf stands at the position of a real one.
  uint32_t pad = 0, w = 0;
  EXPECT_EQ(io.append(io.ctx, &pad, 1, &w), 0);
  const uint32_t base = w + 1;
  uint32_t key = 0;
  for (const auto& [count, next] : c.leaves) {
    uint32_t n[42] = {count, base + 42 * next};
    for (uint32_t k = 0; k < count; ++k) {
      n[2 + k] = 69343957u * ++key;  // a one-letter name code, padded
      n[2 + 20 + k] = value;
    }
    uint32_t at;
    EXPECT_EQ(io.append(io.ctx, n, 42, &at), 0);
  }
  return base;
}

// Deterministic mixed page content: text, zeros or noise.
inline void mixedpage(uint8_t* p, uint32_t size, uint32_t n, uint32_t seed = 1) {
  uint32_t x = n * 2654435761u + seed;
  auto rnd = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  switch (n % 3) {
    case 0: {
      static const char* words[] = {"the ", "store ", "keeps ", "pages ", "of ", "text ", "and ", "numbers "};
      uint32_t i = 0;
      while (i < size) {
        const char* w = words[rnd() % 8];
        while (*w && i < size) p[i++] = uint8_t(*w++);
      }
      break;
    }
    case 1:
      std::memset(p, 0, size);
      break;
    default:
      for (uint32_t i = 0; i < size; ++i) p[i] = uint8_t(rnd());
  }
}

}  // namespace vendrika
