// Finishing the file: remaining chunks, chunk table, hierarchy and kept EVLRs,
// then the header and the COPC info record rewritten in place.

#include <algorithm>
#include <cstring>

#include "copc/writer.hpp"
#include "writer/placement_steps.hpp"

namespace copc {
namespace {

// Both helpers keep only the message text, so the LAS-layer error kind is replaced by the kind
// named here.
CopcError io(const las::Error& e) {
  return CopcError::io(e.message);
}
CopcError las_kind(const las::Error& e) {
  return CopcError::las(e.message);
}

// A running background batch is settled first, so its hierarchy entries are appended before those
// of the chunks written here.
Result<void> write_remaining_buffers(CopcWriter& w) {
  if (auto r = detail::settle_chunks(w); !r) return r;
  std::vector<std::pair<VoxelKey, NodeBuffer>> nodes;
  for (auto& [key, buffer] : w.node_buffers.take_all()) {
    if (buffer.length() == 0) continue;
    nodes.emplace_back(key, std::move(buffer));
  }
  // Largest first: the threads then finish close together, rather than all
  // but one waiting on a large chunk that was handed out last. (The order of
  // chunks written together is free.)
  std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
    // The sort is stable, so buffers of equal length keep the order take_all returned.
    return a.second.length() > b.second.length();
  });
  // The chunks are written in the foreground, since closing goes on to the chunk table at once.
  // After this every spilled buffer has been read back, so the spill file is dropped.
  if (auto r = detail::write_node_chunks(w, std::move(nodes), false); !r) return r;
  w.spill = detail::SpillFile();
  return {};
}

// Captures the end position first, patches the table offset at table_offset_position as an 8-byte
// int64 in host order, then returns to the end to append the encoded table. Without the seek back,
// the table would overwrite the bytes after the patched field.
Result<void> write_chunk_table(CopcCompressor& c) {
  las::OutputFile& file = *c.file;
  auto end = file.position();
  if (!end) return unexpected(io(end.error()));
  if (auto r = file.seek(c.table_offset_position); !r) return unexpected(io(r.error()));
  uint8_t offset[8];
  const auto table_position = static_cast<int64_t>(*end);
  std::memcpy(offset, &table_position, 8);
  if (auto r = file.write_all(offset, 8); !r) return unexpected(io(r.error()));
  if (auto r = file.seek(*end); !r) return unexpected(io(r.error()));
  if (auto r = file.write_all(las::encode_chunk_table(c.chunk_table, true)); !r) {
    return unexpected(io(r.error()));
  }
  return {};
}

// COPC readers look at the legacy counts too: they carry every count that fits
// in 32 bits, whatever the point format.
void fill_legacy_counts(las::RawHeader& raw) {
  auto legacy = [](uint64_t n) {
    // Counts above 0xffffffff become 0. For example, 5000000000 gives 0 and 1000 gives 1000.
    return n <= 0xffffffffull ? static_cast<uint32_t>(n) : uint32_t{0};
  };
  raw.number_of_point_records = legacy(raw.large_number_of_point_records);
  for (size_t i = 0; i < raw.number_of_points_by_return.size(); ++i) {
    raw.number_of_points_by_return[i] = legacy(raw.large_number_of_points_by_return[i]);
  }
}

}  // namespace

Result<void> write_header_with_evlrs(las::RawHeader raw, uint64_t evlr_start,
                                     las::OutputFile& file) {
  raw.start_of_first_evlr = evlr_start;
  // The hierarchy EVLR, written first at evlr_start, is added to the count: 0 becomes 1 and n
  // becomes n + 1.
  raw.number_of_evlrs = raw.number_of_evlrs > 0 ? raw.number_of_evlrs + 1 : 1;
  if (auto r = file.write_all(raw.to_bytes()); !r) return unexpected(las_kind(r.error()));
  return {};
}

// Order matters here. The remaining chunks go first, then the chunk table, then the EVLRs at the
// file's end. The header is then rewritten at start, and the COPC info record right behind it,
// which replaces the placeholder that convert_header put first among the VLRs. is_closed is set
// only when every step succeeds, so after a failure the destructor calls this again.
Result<void> close_writer(CopcWriter& w) {
  if (w.is_closed) return unexpected(CopcError::simple(CopcErrorKind::WriterClosed));
  if (w.header.number_of_points == 0) {
    return unexpected(CopcError::simple(CopcErrorKind::NoPointsAdded));
  }
  // These only steer placement of new points, and no more points are placed after this.
  w.occupied_cells.clear();
  w.node_cells.clear();
  w.flushed_nodes.clear();

  if (auto r = write_remaining_buffers(w); !r) return r;
  if (auto r = write_chunk_table(w.compressor); !r) return r;

  las::OutputFile& file = *w.compressor.file;
  auto evlr_start = file.position();
  if (!evlr_start) return unexpected(io(evlr_start.error()));
  std::vector<uint8_t> evlrs = las::evlr_to_bytes(hierarchy_to_vlr(w.entries));
  for (const las::Vlr& evlr : w.header.evlrs) {
    const auto bytes = las::evlr_to_bytes(evlr);
    evlrs.insert(evlrs.end(), bytes.begin(), bytes.end());
  }
  if (auto r = file.write_all(evlrs); !r) return unexpected(las_kind(r.error()));

  if (auto r = file.seek(w.start); !r) return unexpected(io(r.error()));
  auto raw = w.header.into_raw();
  if (!raw) return unexpected(las_kind(raw.error()));
  // Only the kept EVLRs are counted here. write_header_with_evlrs adds the hierarchy record.
  raw->number_of_evlrs = static_cast<uint32_t>(w.header.evlrs.size());
  fill_legacy_counts(*raw);
  if (auto r = write_header_with_evlrs(std::move(*raw), *evlr_start, file); !r) return r;

  // The hierarchy EVLR is the first one written, so its data begins right after its EVLR header.
  w.copc_info.root_hier_offset = *evlr_start + las::kEvlrHeaderSize;
  w.copc_info.root_hier_size = kEntrySize * w.entries.size();
  // The full cube side divided by the per-axis cell count of the root. For example, halfsize 50
  // gives a side of 100 before the division.
  w.copc_info.spacing = (w.copc_info.halfsize + w.copc_info.halfsize) / kRootCellsPerAxis;
  auto info_record = las::vlr_to_bytes(copc_info_to_vlr(w.copc_info));
  if (!info_record) return unexpected(las_kind(info_record.error()));
  if (auto r = file.write_all(*info_record); !r) return unexpected(las_kind(r.error()));

  // The file is left positioned at the start of the COPC data.
  if (auto r = file.seek(w.start); !r) return unexpected(io(r.error()));
  w.is_closed = true;
  return {};
}

}  // namespace copc
