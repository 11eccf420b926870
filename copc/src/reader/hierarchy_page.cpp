#include <cstring>

#include "copc/reader.hpp"

namespace copc {
namespace {

constexpr size_t kInfoValuesSize = 72;

template <class T>
T get(const uint8_t* in) {
  T v;
  std::memcpy(&v, in, sizeof v);
  return v;
}

}  // namespace

Result<CopcInfo> parse_copc_info(std::span<const uint8_t> data) {
  if (data.size() < kInfoValuesSize) return unexpected(CopcError::unexpected_eof());
  const uint8_t* p = data.data();
  CopcInfo info;
  info.center_x = get<double>(p + 0);
  info.center_y = get<double>(p + 8);
  info.center_z = get<double>(p + 16);
  info.halfsize = get<double>(p + 24);
  info.spacing = get<double>(p + 32);
  info.root_hier_offset = get<uint64_t>(p + 40);
  info.root_hier_size = get<uint64_t>(p + 48);
  info.gpstime_minimum = get<double>(p + 56);
  info.gpstime_maximum = get<double>(p + 64);
  return info;
}

Result<std::vector<Entry>> parse_hierarchy_page(std::span<const uint8_t> bytes,
                                                uint64_t page_size) {
  const uint64_t count = page_size / kEntrySize;
  // Checked before reserving: the page size comes from the file.
  if (count > bytes.size() / kEntrySize) return unexpected(CopcError::unexpected_eof());
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    entries.push_back(Entry::read_from(bytes.data() + i * kEntrySize));
  }
  return entries;
}

Result<std::vector<Entry>> read_hierarchy_page(las::Source& stream, uint64_t page_size) {
  // Grows as entries arrive, so an inflated size fails at the end of the file
  // instead of reserving memory for it.
  std::vector<Entry> entries;
  uint8_t bytes[kEntrySize];
  for (uint64_t i = 0; i < page_size / kEntrySize; ++i) {
    if (auto r = stream.read_exact(bytes, sizeof bytes); !r) {
      return unexpected(CopcError::from(r.error()));
    }
    entries.push_back(Entry::read_from(bytes));
  }
  return entries;
}

}  // namespace copc
