#pragma once
// The median of the last five values, kept incrementally as LAZ does for
// coordinate differences (the order of the swaps is part of the format).

#include <array>
#include <cstdint>

namespace las::laz {

class StreamingMedian5 {
 public:
  void init() {
    v_.fill(0);
    high_ = true;
  }
  int32_t get() const { return v_[2]; }
  void add(int32_t v) {
    if (high_) {
      if (v < v_[2]) {
        v_[4] = v_[3];
        v_[3] = v_[2];
        if (v < v_[0]) {
          v_[2] = v_[1];
          v_[1] = v_[0];
          v_[0] = v;
        } else if (v < v_[1]) {
          v_[2] = v_[1];
          v_[1] = v;
        } else {
          v_[2] = v;
        }
      } else {
        if (v < v_[3]) {
          v_[4] = v_[3];
          v_[3] = v;
        } else {
          v_[4] = v;
        }
        high_ = false;
      }
    } else {
      if (v_[2] < v) {
        v_[0] = v_[1];
        v_[1] = v_[2];
        if (v_[4] < v) {
          v_[2] = v_[3];
          v_[3] = v_[4];
          v_[4] = v;
        } else if (v_[3] < v) {
          v_[2] = v_[3];
          v_[3] = v;
        } else {
          v_[2] = v;
        }
      } else {
        if (v_[1] < v) {
          v_[0] = v_[1];
          v_[1] = v;
        } else {
          v_[0] = v;
        }
        high_ = true;
      }
    }
  }

 private:
  std::array<int32_t, 5> v_{};
  bool high_ = true;
};

}  // namespace las::laz
