#pragma once
// A node's packed point records waiting to be compressed: a growable byte array
// on malloc and realloc. A buffer may grow to a hundred megabytes; a vector
// would copy it at each growth and hold the old and the new block at once,
// while realloc grows such a block (which the allocator maps on its own) in
// place, without a copy. Running out of memory throws std::bad_alloc, as a
// vector's growth does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace copc {

class RecordBuffer {
 public:
  RecordBuffer() = default;
  ~RecordBuffer() { std::free(data_); }
  RecordBuffer(RecordBuffer&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        capacity_(std::exchange(o.capacity_, 0)) {}
  RecordBuffer& operator=(RecordBuffer&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    return *this;
  }
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;

  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  void append(const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    if (size_ + n > capacity_) grow(size_ + n);
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
    // The next records of a node arrive long after this one: start fetching
    // the line they will go to now (it may be the same one).
    __builtin_prefetch(data_ + size_ + n, 1);
  }
  // Grows to `n` bytes (the new ones unset) or shrinks to them.
  void resize(size_t n) {
    if (n > capacity_) grow(n);
    size_ = n;
  }
  // Room for `n` bytes in all, exactly.
  void reserve(size_t n) {
    if (n > capacity_) reallocate(n);
  }
  // Empties the buffer and gives its memory back.
  void release() { *this = RecordBuffer(); }

 private:
  // By half the size rather than doubling: node buffers make up most of the
  // writer's memory. The first room is small: a large run has a hundred
  // thousand greedy buffers holding a few records each, each refilled from
  // empty after every spill.
  void grow(size_t needed) {
    size_t cap = capacity_ + capacity_ / 2;
    if (cap < needed) cap = needed;
    if (cap < 128) cap = 128;
    reallocate(cap);
  }
  void reallocate(size_t cap) {
    void* p = std::realloc(data_, cap);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(p);
    capacity_ = cap;
  }

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace copc
