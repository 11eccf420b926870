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

#include "copc/cell_grid_bitmap.hpp"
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
  V& operator[](const K& key) { return slots_[slot_of(key)].second; }

  // operator[] that first tries the slot `hint` names (any value), and leaves
  // there the slot the key is in: for callers that look one key up again and
  // again, keeping the hint next to it.
  V& at_hinted(const K& key, uint32_t& hint) {
    if (hint < slots_.size() && slots_[hint].first == key) return slots_[hint].second;
    const size_t i = slot_of(key);
    hint = static_cast<uint32_t>(i);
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
  // The key's slot, the key inserted when absent.
  size_t slot_of(const K& key) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    size_t i = hash_key(key) & mask_;
    for (; !(slots_[i].first == Empty()); i = (i + 1) & mask_) {
      if (slots_[i].first == key) return i;
    }
    slots_[i].first = key;
    ++size_;
    return i;
  }

  void grow() {
    std::vector<std::pair<K, V>> old = std::move(slots_);
    const size_t cap = old.empty() ? 16 : old.size() * 2;
    slots_ = std::vector<std::pair<K, V>>(cap);
    for (auto& s : slots_) s.first = Empty();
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

// A fixed-size array of 64-bit slots. Large ones are mapped fresh and asked
// for huge pages before their first touch: lookups land on random slots, and
// with small pages nearly every one of them would also miss the TLB. (Memory
// reused from the heap was already faulted in with small pages.)
class SlotArray {
 public:
  SlotArray() = default;
  SlotArray(size_t n, uint64_t fill) : size_(n) {
    const size_t bytes = n * sizeof(uint64_t);
    if (bytes >= kHuge) {
      data_ = map_huge(bytes);
    } else {
      data_ = static_cast<uint64_t*>(std::malloc(bytes));
    }
    if (data_ == nullptr) throw std::bad_alloc();
    for (size_t i = 0; i < n; ++i) data_[i] = fill;
  }
  ~SlotArray() { release(); }
  SlotArray(SlotArray&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  SlotArray& operator=(SlotArray&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    return *this;
  }
  SlotArray(const SlotArray&) = delete;
  SlotArray& operator=(const SlotArray&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint64_t& operator[](size_t i) { return data_[i]; }
  const uint64_t& operator[](size_t i) const { return data_[i]; }

 private:
  static constexpr size_t kHuge = size_t{2} << 20;

  static size_t mapped_bytes(size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

  // A mapping of whole huge pages, aligned to one: the extra page mapped for
  // the alignment is given back at once.
  static uint64_t* map_huge(size_t bytes) {
    const size_t length = mapped_bytes(bytes);
    void* raw =
        mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t tail = aligned + length;
    if (start + length + kHuge > tail) {
      munmap(reinterpret_cast<void*>(tail), start + length + kHuge - tail);
    }
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<uint64_t*>(aligned);
  }

  void release() {
    if (data_ == nullptr) return;
    const size_t bytes = size_ * sizeof(uint64_t);
    if (bytes >= kHuge) {
      munmap(data_, mapped_bytes(bytes));
    } else {
      std::free(data_);
    }
    data_ = nullptr;
  }

  uint64_t* data_ = nullptr;
  size_t size_ = 0;
};

// A set of cell keys stored by blocks of 4 x 4 x 4 neighbouring cells: a slot
// holds a block's key and a 64-bit mask of its cells (16 bytes). Occupied cells
// cluster, so this takes a fraction of the memory of one slot per cell, and
// the table stays in cache far longer.
class CellBlockSet {
 public:
  size_t size() const { return cells_; }
  bool empty() const { return cells_ == 0; }

  bool contains(uint64_t key) const {
    const size_t i = find(block_of(key));
    return i != kNone && (slots_[2 * i + 1] & bit_of(key)) != 0;
  }

  // The hash a key's lookups start from (worked out ahead by the caller of
  // insert_hashed).
  static uint64_t hash_of(uint64_t key) { return hash_key(block_of(key)); }

  // False when the key was already present.
  bool insert(uint64_t key) { return insert_hashed(key, hash_of(key)); }
  bool insert_hashed(uint64_t key, uint64_t hash) {
    // At most half full: each point looks up several levels, and the probe
    // runs of a fuller table cost more than its memory saves.
    if ((blocks_ + 1) * 2 > capacity()) grow();
    const uint64_t block = block_of(key);
    size_t i = hash & mask_;
    for (; slots_[2 * i] != kFree; i = (i + 1) & mask_) {
      if (slots_[2 * i] == block) {
        uint64_t& bits = slots_[2 * i + 1];
        if (bits & bit_of(key)) return false;
        bits |= bit_of(key);
        ++cells_;
        return true;
      }
    }
    slots_[2 * i] = block;
    slots_[2 * i + 1] = bit_of(key);
    ++blocks_;
    ++cells_;
    return true;
  }

  void erase(uint64_t key) {
    size_t hole = find(block_of(key));
    if (hole == kNone || (slots_[2 * hole + 1] & bit_of(key)) == 0) return;
    --cells_;
    if ((slots_[2 * hole + 1] &= ~bit_of(key)) != 0) return;
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    size_t j = hole;
    for (;;) {
      j = (j + 1) & mask_;
      if (slots_[2 * j] == kFree) break;
      const size_t home = hash_key(slots_[2 * j]) & mask_;
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      slots_[2 * hole] = slots_[2 * j];
      slots_[2 * hole + 1] = slots_[2 * j + 1];
      hole = j;
    }
    slots_[2 * hole] = kFree;
    // A level whose nodes were all flushed gives its table back.
    if (--blocks_ == 0) clear();
  }

  void clear() {
    slots_ = SlotArray();
    mask_ = 0;
    blocks_ = 0;
    cells_ = 0;
  }

 private:
  // The two low bits of each cell index select the cell within its block.
  static constexpr uint64_t kCellBits = (uint64_t{3} << 40) | (uint64_t{3} << 20) | uint64_t{3};
  // Never a block key: a block key has its cell bits clear.
  static constexpr uint64_t kFree = ~uint64_t{0};
  static constexpr size_t kNone = ~size_t{0};

  static uint64_t block_of(uint64_t key) { return key & ~kCellBits; }
  static uint64_t bit_of(uint64_t key) {
    return uint64_t{1} << (((key >> 40) & 3) | (((key >> 20) & 3) << 2) | ((key & 3) << 4));
  }
  size_t capacity() const { return slots_.size() / 2; }

  size_t find(uint64_t block) const {
    if (blocks_ == 0) return kNone;
    for (size_t i = hash_key(block) & mask_;; i = (i + 1) & mask_) {
      if (slots_[2 * i] == block) return i;
      if (slots_[2 * i] == kFree) return kNone;
    }
  }

  void grow() {
    SlotArray old = std::move(slots_);
    const size_t cap = old.empty() ? 512 : old.size();  // twice the old slot count
    slots_ = SlotArray(2 * cap, kFree);
    mask_ = cap - 1;
    for (size_t k = 0; k < old.size(); k += 2) {
      if (old[k] == kFree) continue;
      size_t i = hash_key(old[k]) & mask_;
      while (slots_[2 * i] != kFree) i = (i + 1) & mask_;
      slots_[2 * i] = old[k];
      slots_[2 * i + 1] = old[k + 1];
    }
  }

  SlotArray slots_;
  size_t mask_ = 0;
  size_t blocks_ = 0;
  size_t cells_ = 0;
};

// The sampling cells, one table per level (the key's top four bits): the few
// cells of the shallow levels then stay in cache instead of being spread over
// one large table. The shallowest levels' grids are small enough to be held
// whole, a bit per cell.
class CellKeySet {
 public:
  // Cells per axis of the grids of levels 0 and 1.
  CellKeySet(uint32_t level0_cells, uint32_t level1_cells)
      : grids_{CellGridBitmap(level0_cells), CellGridBitmap(level1_cells)} {}

  size_t size() const {
    size_t n = 0;
    for (const CellGridBitmap& grid : grids_) n += grid.size();
    for (const CellBlockSet& part : parts_) n += part.size();
    return n;
  }
  bool empty() const { return size() == 0; }
  bool contains(uint64_t key) const {
    if (const CellGridBitmap* grid = grid_for(key)) return grid->contains(key);
    return parts_[key >> 60].contains(key);
  }
  bool insert(uint64_t key) { return insert_hashed(key, hash_of(key)); }
  // insert(key) for a hash from hash_of(key).
  bool insert_hashed(uint64_t key, uint64_t hash) {
    if (CellGridBitmap* grid = grid_for(key)) return grid->insert(key);
    return parts_[key >> 60].insert_hashed(key, hash);
  }
  static uint64_t hash_of(uint64_t key) { return CellBlockSet::hash_of(key); }
  void erase(uint64_t key) {
    if (CellGridBitmap* grid = grid_for(key)) return grid->erase(key);
    parts_[key >> 60].erase(key);
  }
  void clear() {
    for (CellGridBitmap& grid : grids_) grid.clear();
    for (CellBlockSet& part : parts_) part.clear();
  }

 private:
  // The grid that holds the key, if any; keys outside a level's grid (not
  // made by the writer) go to that level's table.
  const CellGridBitmap* grid_for(uint64_t key) const {
    const uint64_t level = key >> 60;
    return level < grids_.size() && grids_[level].covers(key) ? &grids_[level] : nullptr;
  }
  CellGridBitmap* grid_for(uint64_t key) {
    return const_cast<CellGridBitmap*>(std::as_const(*this).grid_for(key));
  }

  std::array<CellGridBitmap, 2> grids_;
  std::array<CellBlockSet, 16> parts_;
};

}  // namespace copc::detail
