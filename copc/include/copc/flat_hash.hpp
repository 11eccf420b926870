#pragma once
// Open-addressing hash tables (linear probing, backward-shift deletion) for the
// writer's per-cell and per-node bookkeeping, which can hold millions of keys:
// one flat array of slots, no node per element, no tombstones.

#include <sys/mman.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "copc/records.hpp"

namespace copc::detail {

inline uint64_t mix64(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

inline uint64_t hash_key(uint64_t k) {
  return mix64(k);
}
inline uint64_t hash_key(const VoxelKey& k) {
  return mix64(static_cast<uint64_t>(VoxelKeyHash{}(k)));
}

// Maps K to V. `Empty` is a key value that is never stored (it marks free slots).
template <class K, class V, K (*Empty)()>
class FlatMap {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  V* find(const K& key) {
    if (size_ == 0) return nullptr;
    for (size_t i = hash_key(key) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i].first == key) return &slots_[i].second;
      if (slots_[i].first == Empty()) return nullptr;
    }
  }
  bool contains(const K& key) const { return const_cast<FlatMap*>(this)->find(key) != nullptr; }

  // The value of `key`, inserted default-constructed when absent.
  V& operator[](const K& key) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    size_t i = hash_key(key) & mask_;
    for (; !(slots_[i].first == Empty()); i = (i + 1) & mask_) {
      if (slots_[i].first == key) return slots_[i].second;
    }
    slots_[i].first = key;
    ++size_;
    return slots_[i].second;
  }

  // Removes `key` and hands its value to `out`; false when absent.
  bool take(const K& key, V& out) {
    if (size_ == 0) return false;
    size_t i = hash_key(key) & mask_;
    for (;; i = (i + 1) & mask_) {
      if (slots_[i].first == Empty()) return false;
      if (slots_[i].first == key) break;
    }
    out = std::move(slots_[i].second);
    erase_slot(i);
    return true;
  }
  bool erase(const K& key) {
    V dropped;
    return take(key, dropped);
  }

  // Calls f(key, value) for every element in slot order.
  template <class F>
  void for_each(F&& f) {
    for (auto& s : slots_)
      if (!(s.first == Empty())) f(s.first, s.second);
  }

  // Moves every element out, in slot order, and leaves the map empty.
  std::vector<std::pair<K, V>> take_all() {
    std::vector<std::pair<K, V>> out;
    out.reserve(size_);
    for (auto& s : slots_)
      if (!(s.first == Empty())) out.emplace_back(s.first, std::move(s.second));
    clear();
    return out;
  }

  void clear() {
    std::vector<std::pair<K, V>>().swap(slots_);
    size_ = 0;
    mask_ = 0;
  }

 private:
  void grow() {
    std::vector<std::pair<K, V>> old = std::move(slots_);
    const size_t cap = old.empty() ? 16 : old.size() * 2;
    slots_.assign(cap, std::pair<K, V>(Empty(), V()));
    mask_ = cap - 1;
    for (auto& s : old) {
      if (s.first == Empty()) continue;
      size_t i = hash_key(s.first) & mask_;
      while (!(slots_[i].first == Empty())) i = (i + 1) & mask_;
      slots_[i] = std::move(s);
    }
  }

  // Backward-shift deletion keeps every probe chain unbroken without tombstones.
  void erase_slot(size_t hole) {
    size_t j = hole;
    for (;;) {
      j = (j + 1) & mask_;
      if (slots_[j].first == Empty()) break;
      const size_t home = hash_key(slots_[j].first) & mask_;
      // Move j into the hole unless its home lies cyclically in (hole, j].
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      slots_[hole] = std::move(slots_[j]);
      hole = j;
    }
    slots_[hole].first = Empty();
    slots_[hole].second = V();
    --size_;
  }

  std::vector<std::pair<K, V>> slots_;
  size_t size_ = 0;
  size_t mask_ = 0;
};

inline VoxelKey empty_voxel_key() {
  return VoxelKey{-1, 0, 0, 0};
}

struct Unit {};

// A set of node keys.
class VoxelKeySet {
 public:
  bool contains(const VoxelKey& k) const { return map_.contains(k); }
  void insert(const VoxelKey& k) { map_[k]; }
  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  void clear() { map_.clear(); }

 private:
  FlatMap<VoxelKey, Unit, empty_voxel_key> map_;
};

// A fixed-size array of 64-bit slots. Large ones sit on huge pages where the
// system offers them: lookups land on random slots, and with small pages
// nearly every one of them would also miss the TLB.
class SlotArray {
 public:
  SlotArray() = default;
  SlotArray(size_t n, uint64_t fill) : size_(n) {
    constexpr size_t kHuge = size_t{2} << 20;
    const size_t bytes = n * sizeof(uint64_t);
    if (bytes >= kHuge) {
      const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
      data_ = static_cast<uint64_t*>(std::aligned_alloc(kHuge, rounded));
#ifdef MADV_HUGEPAGE
      if (data_ != nullptr) madvise(data_, rounded, MADV_HUGEPAGE);
#endif
    } else {
      data_ = static_cast<uint64_t*>(std::malloc(bytes));
    }
    if (data_ == nullptr) throw std::bad_alloc();
    for (size_t i = 0; i < n; ++i) data_[i] = fill;
  }
  ~SlotArray() {
    std::free(data_);
  }
  SlotArray(SlotArray&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  SlotArray& operator=(SlotArray&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    return *this;
  }
  SlotArray(const SlotArray&) = delete;
  SlotArray& operator=(const SlotArray&) = delete;

  size_t size() const {
    return size_;
  }
  bool empty() const {
    return size_ == 0;
  }
  uint64_t& operator[](size_t i) {
    return data_[i];
  }
  const uint64_t& operator[](size_t i) const {
    return data_[i];
  }
  uint64_t* begin() {
    return data_;
  }
  uint64_t* end() {
    return data_ + size_;
  }

 private:
  uint64_t* data_ = nullptr;
  size_t size_ = 0;
};

// A set of 64-bit keys, eight bytes per slot. Every key value can be stored:
// the one used to mark free slots is tracked by a flag of its own.
class KeySet64 {
 public:
  static constexpr uint64_t kFree = ~uint64_t{0};

  size_t size() const { return size_ + (has_free_key_ ? 1 : 0); }
  bool empty() const { return size() == 0; }

  bool contains(uint64_t key) const {
    if (key == kFree) return has_free_key_;
    if (size_ == 0) return false;
    for (size_t i = hash_key(key) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == key) return true;
      if (slots_[i] == kFree) return false;
    }
  }

  // Starts loading the key's home slot, so that several lookups can wait on
  // memory at once.
  void prefetch(uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash_key(key) & mask_]);
  }

  // False when the key was already present.
  bool insert(uint64_t key) {
    if (key == kFree) {
      const bool added = !has_free_key_;
      has_free_key_ = true;
      return added;
    }
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    size_t i = hash_key(key) & mask_;
    for (; slots_[i] != kFree; i = (i + 1) & mask_) {
      if (slots_[i] == key) return false;
    }
    slots_[i] = key;
    ++size_;
    return true;
  }

  void erase(uint64_t key) {
    if (key == kFree) {
      has_free_key_ = false;
      return;
    }
    if (size_ == 0) return;
    size_t hole = hash_key(key) & mask_;
    for (;; hole = (hole + 1) & mask_) {
      if (slots_[hole] == kFree) return;
      if (slots_[hole] == key) break;
    }
    size_t j = hole;
    for (;;) {
      j = (j + 1) & mask_;
      if (slots_[j] == kFree) break;
      const size_t home = hash_key(slots_[j]) & mask_;
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      slots_[hole] = slots_[j];
      hole = j;
    }
    slots_[hole] = kFree;
    --size_;
  }

  void clear() {
    slots_ = SlotArray();
    size_ = 0;
    mask_ = 0;
    has_free_key_ = false;
  }

 private:
  void grow() {
    SlotArray old = std::move(slots_);
    const size_t cap = old.empty() ? 1024 : old.size() * 2;
    slots_ = SlotArray(cap, kFree);
    mask_ = cap - 1;
    for (uint64_t k : old) {
      if (k == kFree) continue;
      size_t i = hash_key(k) & mask_;
      while (slots_[i] != kFree) i = (i + 1) & mask_;
      slots_[i] = k;
    }
  }

  SlotArray slots_;
  size_t size_ = 0;
  size_t mask_ = 0;
  bool has_free_key_ = false;
};

// The sampling cells, one table per level (the key's top four bits): the few
// cells of the shallow levels then stay in cache instead of being spread over
// one large table.
class CellKeySet {
 public:
  size_t size() const {
    size_t n = 0;
    for (const KeySet64& part : parts_) n += part.size();
    return n;
  }
  bool empty() const { return size() == 0; }
  bool contains(uint64_t key) const { return parts_[key >> 60].contains(key); }
  void prefetch(uint64_t key) const { parts_[key >> 60].prefetch(key); }
  bool insert(uint64_t key) { return parts_[key >> 60].insert(key); }
  void erase(uint64_t key) { parts_[key >> 60].erase(key); }
  void clear() {
    for (KeySet64& part : parts_) part.clear();
  }

 private:
  std::array<KeySet64, 16> parts_;
};

}  // namespace copc::detail
