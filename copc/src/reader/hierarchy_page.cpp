#include "copc/reader.hpp"

namespace copc {
namespace {

constexpr size_t kInfoValuesSize = 72;

}  // namespace

Result<CopcInfo> parse_copc_info(std::span<const uint8_t> data) {
  if (data.size() < kInfoValuesSize) return unexpected(CopcError::unexpected_eof());
  return CopcInfo::read_from(data.data());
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
