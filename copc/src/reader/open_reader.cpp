/*
 * Opens a COPC reader over a stream. It reads the LAS block and the EVLRs at the stream's current
 * position and builds the header. It then scans every VLR and EVLR for the LAZ, COPC info and
 * hierarchy records. Last, it loads the whole octree hierarchy by following page entries from the
 * root page stored in the hierarchy record. File offsets are taken relative to that starting
 * position, which is kept as start_ and reused by queries. On success the stream is left at the
 * point data.
 */
#include <cctype>
#include <string>
#include <unordered_set>

#include "copc/reader.hpp"
#include "reader/las_block.hpp"

namespace copc {
namespace {

std::string lower(std::string s) {
  // Casting to unsigned char first keeps tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

CopcError las_failure(const las::Error& e) {
  return CopcError::las(e.message);
}

// The records the reader looks for; for each, the last one found wins.
struct CopcRecords {
  std::optional<las::LazVlr> laz;
  std::optional<CopcInfo> info;
  const las::Vlr* hierarchy = nullptr;
};

Result<void> scan_record(const las::Vlr& vlr, CopcRecords& found) {
  // Only the record's user id is lowered; the constants it is compared with are used as they are.
  const std::string user_id = lower(vlr.user_id);
  if (user_id == las::kLazUserId && vlr.record_id == las::kLazRecordId) {
    auto laz = las::LazVlr::from_bytes(vlr.data.data(), vlr.data.size());
    if (!laz) return unexpected(CopcError::laz(laz.error().message));
    found.laz = std::move(*laz);
  } else if (user_id == kCopcUserId && vlr.record_id == kCopcInfoRecordId) {
    auto info = parse_copc_info(vlr.data);
    if (!info) return unexpected(info.error());
    found.info = *info;
  } else if (user_id == kCopcUserId && vlr.record_id == kHierarchyRecordId) {
    // Stores a pointer into the header's VLR lists, valid only while reader.header_ keeps those
    // vectors unchanged.
    found.hierarchy = &vlr;
  }
  return {};
}

// Walks the pages last-in first-out from the root page. A page is read at most
// once, so pages that point to each other end the walk with an error.
Result<void> walk_hierarchy(las::Source& stream, uint64_t start, std::vector<Entry> work,
                            Hierarchy& hierarchy) {
  std::unordered_set<uint64_t> pages_read;
  while (!work.empty()) {
    const Entry entry = work.back();
    work.pop_back();
    // A point count other than -1 marks a node; -1 marks a child page to load. A later node with
    // the same key replaces an earlier one.
    if (entry.point_count != -1) {
      hierarchy.insert_or_assign(entry.key, entry);
      continue;
    }
    if (entry.byte_size < 0) {
      return unexpected(CopcError::io("hierarchy page at offset " + std::to_string(entry.offset) +
                                      " has a negative size " + std::to_string(entry.byte_size)));
    }
    // Keyed by offset alone, so two entries naming the same offset with different sizes are
    // rejected too.
    if (!pages_read.insert(entry.offset).second) {
      return unexpected(CopcError::io("hierarchy page at offset " + std::to_string(entry.offset) +
                                      " is referenced more than once"));
    }
    if (auto r = stream.seek(start + entry.offset); !r) {
      return unexpected(CopcError::from(r.error()));
    }
    // byte_size was checked to be non-negative above, so the cast cannot wrap.
    auto page = read_hierarchy_page(stream, static_cast<uint64_t>(entry.byte_size));
    if (!page) return unexpected(page.error());
    // Appending a page's entries to the back makes them the next to be popped, so the walk goes
    // depth-first.
    work.insert(work.end(), page->begin(), page->end());
  }
  return {};
}

}  // namespace

const Entry* CopcReader::find_entry(const VoxelKey& key) const {
  auto it = hierarchy_.find(key);
  return it == hierarchy_.end() ? nullptr : &it->second;
}

Result<CopcReader> open_reader(std::unique_ptr<las::Source> stream) {
  // The stream is owned by `reader` from here on; any early return closes it.
  CopcReader reader;
  reader.stream_ = std::move(stream);
  las::Source& source = *reader.stream_;

  auto start = source.position();
  if (!start) return unexpected(CopcError::io(start.error().message));
  reader.start_ = *start;

  auto block = detail::read_las_block(source, reader.start_);
  if (!block) return unexpected(las_failure(block.error()));
  const uint64_t point_data = block->raw.offset_to_point_data;
  // EVLR read failures are silent here; a lost record can surface later as a missing-record error.
  std::vector<las::Vlr> evlrs = detail::read_evlrs(source, reader.start_, block->raw);

  auto builder = las::Builder::from_raw(block->raw);
  if (!builder) return unexpected(las_failure(builder.error()));
  builder->vlrs = std::move(block->vlrs);
  builder->evlrs = std::move(evlrs);
  builder->vlr_padding = std::move(block->vlr_padding);
  auto header = builder->into_header();
  if (!header) return unexpected(las_failure(header.error()));
  reader.header_ = std::move(*header);

  CopcRecords found;
  // VLRs are scanned before EVLRs, so a matching EVLR wins over a matching VLR.
  for (const auto* list : {&reader.header_.vlrs, &reader.header_.evlrs}) {
    for (const las::Vlr& vlr : *list) {
      // A malformed LAZ or COPC info record fails the open even when a later record would have
      // replaced it.
      if (auto r = scan_record(vlr, found); !r) return unexpected(r.error());
    }
  }
  if (!found.info) return unexpected(CopcError::simple(CopcErrorKind::CopcInfoVlrMissing));
  if (!found.hierarchy) return unexpected(CopcError::simple(CopcErrorKind::HierarchyVlrMissing));
  reader.copc_info_ = *found.info;

  // The root page comes from the record's data; root_hier_offset is not consulted.
  auto root = parse_hierarchy_page(found.hierarchy->data, reader.copc_info_.root_hier_size);
  if (!root) return unexpected(root.error());
  if (auto r = walk_hierarchy(source, reader.start_, std::move(*root), reader.hierarchy_); !r) {
    return unexpected(r.error());
  }

  // Leaves the stream at the first point record for whoever reads next.
  if (auto r = source.seek(reader.start_ + point_data); !r) {
    return unexpected(CopcError::from(r.error()));
  }
  if (!found.laz) return unexpected(CopcError::simple(CopcErrorKind::LaszipVlrMissing));
  reader.laz_vlr_ = std::move(*found.laz);
  return reader;
}

}  // namespace copc
