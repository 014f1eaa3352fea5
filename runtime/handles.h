// Typed handle tables: a 32-bit word names a host object (a FILE*, a socket, a
// C++ container) by a small number, never by its pointer. 0 is no handle.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vendrika {

template <class T>
class HandleTable {
 public:
  // limit: the most handles open at once (0 = no limit).
  explicit HandleTable(uint32_t limit = 0) : limit_(limit) {}

  // Stores obj and returns its handle, or 0 when the table is full.
  uint32_t put(T obj) {
    uint32_t h;
    if (!free_.empty()) {
      h = free_.back();
      free_.pop_back();
    } else {
      if (limit_ && slots_.size() >= limit_) return 0;
      slots_.emplace_back();
      h = uint32_t(slots_.size());
    }
    slots_[h - 1] = std::move(obj);
    ++count_;
    return h;
  }

  // The object behind h, or nullptr for a handle that is not open.
  T* get(uint32_t h) {
    if (h == 0 || h > slots_.size() || !slots_[h - 1]) return nullptr;
    return &*slots_[h - 1];
  }

  // Takes the object out and frees the handle; nullopt for a bad handle.
  std::optional<T> take(uint32_t h) {
    T* p = get(h);
    if (!p) return std::nullopt;
    std::optional<T> out(std::move(*p));
    slots_[h - 1].reset();
    free_.push_back(h);
    --count_;
    return out;
  }

  bool remove(uint32_t h) { return take(h).has_value(); }
  uint32_t count() const { return count_; }

  template <class F>
  void foreach(F f) {
    for (uint32_t i = 0; i < slots_.size(); ++i)
      if (slots_[i]) f(i + 1, *slots_[i]);
  }

 private:
  uint32_t limit_;
  uint32_t count_ = 0;
  std::vector<std::optional<T>> slots_;
  std::vector<uint32_t> free_;
};

}  // namespace vendrika
