#pragma once
// Helpers shared by the LAZ tests: an in-memory Source and fixture loading.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "las/io.hpp"

namespace laztest {

class BytesSource final : public las::Source {
 public:
  explicit BytesSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  las::Result<size_t> read(uint8_t* dst, size_t n) override {
    const size_t left = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
    const size_t k = n < left ? n : left;
    if (k > 0) std::memcpy(dst, bytes_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  las::Result<void> seek(uint64_t pos) override {
    pos_ = pos;
    return {};
  }
  las::Result<uint64_t> position() override { return pos_; }
  las::Result<uint64_t> size() override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pos_ = 0;
};

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::string fixture(const std::string& name) {
  return std::string(KELVORA_FIXTURES_DIR) + "/" + name;
}

template <class T>
T load(const std::vector<uint8_t>& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

}  // namespace laztest
