#pragma once
// A fast per-thread random generator for the shuffle, seeded differently on every run.

#include <cstdint>
#include <random>

namespace pointcloud {

class FastRandom {
 public:
  FastRandom() {
    std::random_device device;
    state_ = (static_cast<uint64_t>(device()) << 32) ^ device();
  }

  // wyrand: one multiply per draw, good statistical quality.
  uint64_t next() {
    state_ += 0xa0761d6478bd642full;
    const __uint128_t m = static_cast<__uint128_t>(state_) * (state_ ^ 0xe7037ed1a0b428dbull);
    return static_cast<uint64_t>(m >> 64) ^ static_cast<uint64_t>(m);
  }

  // Uniform in [0, n), n >= 1, without modulo bias (Lemire's method).
  uint64_t below(uint64_t n) {
    __uint128_t m = static_cast<__uint128_t>(next()) * n;
    uint64_t low = static_cast<uint64_t>(m);
    if (low < n) {
      const uint64_t threshold = -n % n;
      while (low < threshold) {
        m = static_cast<__uint128_t>(next()) * n;
        low = static_cast<uint64_t>(m);
      }
    }
    return static_cast<uint64_t>(m >> 64);
  }

  // The calling thread's generator.
  static FastRandom& for_thread() {
    thread_local FastRandom generator;
    return generator;
  }

 private:
  uint64_t state_ = 0;
};

}  // namespace pointcloud
