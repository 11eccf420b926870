#pragma once
// One bit for every cell of a level's whole grid, for the shallow sampling
// levels: nearly every sampled point looks its cells up there, and nearly
// always finds them taken, so a lookup should be one load, without hashing or
// probing. The grid is mapped but not touched in advance: only the pages
// holding occupied cells take memory, at most the grid's bits (11 MiB for a
// grid of 442 cells per axis).

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace copc::detail {

class CellGridBitmap {
 public:
  explicit CellGridBitmap(uint32_t cells_per_axis)
      : cells_(cells_per_axis), blocks_((uint64_t{cells_per_axis} + 3) / 4) {}
  ~CellGridBitmap() { clear(); }
  CellGridBitmap(CellGridBitmap&& o) noexcept
      : cells_(o.cells_),
        blocks_(o.blocks_),
        words_(std::exchange(o.words_, nullptr)),
        count_(std::exchange(o.count_, 0)) {}
  CellGridBitmap& operator=(CellGridBitmap&& o) noexcept {
    std::swap(cells_, o.cells_);
    std::swap(blocks_, o.blocks_);
    std::swap(words_, o.words_);
    std::swap(count_, o.count_);
    return *this;
  }
  CellGridBitmap(const CellGridBitmap&) = delete;
  CellGridBitmap& operator=(const CellGridBitmap&) = delete;

  size_t size() const { return count_; }

  // Whether the key's cell lies in the grid (the key's level is not looked at).
  bool covers(uint64_t key) const {
    return x_of(key) < cells_ && y_of(key) < cells_ && z_of(key) < cells_;
  }

  bool contains(uint64_t key) const {
    return words_ != nullptr && (words_[word_of(key)] & bit_of(key)) != 0;
  }

  // False when the cell was already set.
  bool insert(uint64_t key) {
    if (words_ == nullptr) map();
    uint64_t& word = words_[word_of(key)];
    const uint64_t bit = bit_of(key);
    if (word & bit) return false;
    word |= bit;
    ++count_;
    return true;
  }

  void erase(uint64_t key) {
    if (words_ == nullptr) return;
    uint64_t& word = words_[word_of(key)];
    const uint64_t bit = bit_of(key);
    if ((word & bit) == 0) return;
    word &= ~bit;
    // A level whose nodes were all flushed gives its memory back.
    if (--count_ == 0) clear();
  }

  void clear() {
    if (words_ != nullptr) munmap(words_, bytes());
    words_ = nullptr;
    count_ = 0;
  }

 private:
  static uint64_t x_of(uint64_t key) { return (key >> 40) & 0xfffff; }
  static uint64_t y_of(uint64_t key) { return (key >> 20) & 0xfffff; }
  static uint64_t z_of(uint64_t key) { return key & 0xfffff; }

  // A word holds a block of 4 x 4 x 4 cells, so that neighbouring cells share
  // a cache line.
  size_t word_of(uint64_t key) const {
    return ((z_of(key) >> 2) * blocks_ + (y_of(key) >> 2)) * blocks_ + (x_of(key) >> 2);
  }
  static uint64_t bit_of(uint64_t key) {
    return uint64_t{1} << ((x_of(key) & 3) | ((y_of(key) & 3) << 2) | ((z_of(key) & 3) << 4));
  }
  size_t bytes() const { return blocks_ * blocks_ * blocks_ * sizeof(uint64_t); }

  void map() {
    void* p = mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    words_ = static_cast<uint64_t*>(p);
  }

  uint64_t cells_;
  uint64_t blocks_;
  uint64_t* words_ = nullptr;
  size_t count_ = 0;
};

}  // namespace copc::detail
