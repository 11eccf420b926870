/*
 * Creates a COPC writer on an open output file. It filters the input records, checks the bounds,
 * picks the output point format and builds the LAS 1.4 header, then writes the header and all its
 * VLRs before any point data. It then computes the root cube and builds the compressor from the
 * LAZ record stored in that header. It stores the start position, which close_writer later seeks
 * back to in order to rewrite the header and the COPC info record. The destructor closes a writer
 * left open and discards any error.
 */
#include <limits>

#include "copc/writer.hpp"
#include "las/laz.hpp"
#include "writer/creation_steps.hpp"

namespace copc {

CopcWriter::~CopcWriter() {
  // Errors from this implicit close are dropped, so callers who need them call close_writer
  // themselves. A writer whose compressor has no file is skipped.
  if (!is_closed && compressor.file) (void)close_writer(*this);
}

Result<std::unique_ptr<CopcWriter>> create_writer(std::unique_ptr<las::OutputFile> file,
                                                  las::Header input,
                                                  const WktForHeader& wkt_for_header) {
  // The writer may start after existing bytes in the file. All later rewrites seek to this
  // position, not to 0.
  auto start = file->position();
  if (!start) return unexpected(CopcError::io(start.error().message));

  detail::KeptRecords kept = detail::keep_records(input, wkt_for_header);
  if (!detail::bounds_are_normal(input.bounds)) {
    return unexpected(CopcError::bounds_not_normal(input.bounds));
  }

  // For example, format 1 becomes 6 and 3 becomes 7. Other formats besides 6, 7 and 8 fail here.
  auto format = detail::copc_format(input.point_format);
  if (!format) return unexpected(format.error());
  auto laz_vlr = las::LazVlr::for_copc(*format);
  if (!laz_vlr) return unexpected(CopcError::las(laz_vlr.error().message));
  auto header = detail::convert_header(input, std::move(kept), *laz_vlr);
  if (!header) return unexpected(header.error());

  // The header block and every VLR, in one write.
  auto raw = header->into_raw();
  if (!raw) return unexpected(CopcError::las(raw.error().message));
  std::vector<uint8_t> bytes = raw->to_bytes();
  for (const las::Vlr& vlr : header->vlrs) {
    auto record = las::vlr_to_bytes(vlr);
    if (!record) return unexpected(CopcError::las(record.error().message));
    bytes.insert(bytes.end(), record->begin(), record->end());
  }
  // A failed write is reported with the LAS kind, not the IO kind.
  if (auto w = file->write_all(bytes); !w) return unexpected(CopcError::las(w.error().message));

  Vector center;
  double halfsize = 0;
  // root_cube also fills center and halfsize, which the COPC info record takes below.
  const Bounds cube = detail::root_cube(input.bounds, center, halfsize);

  if (auto p = file->position(); !p) return unexpected(CopcError::io(p.error().message));
  // The LAZ record is found again among the header's VLRs and decoded from its bytes, and the
  // compressor is built from that decoded form.
  const las::Vlr* laz_record = nullptr;
  for (const las::Vlr& vlr : header->vlrs) {
    if (vlr.user_id == las::kLazUserId && vlr.record_id == las::kLazRecordId) {
      laz_record = &vlr;
      break;
    }
  }
  if (laz_record == nullptr) return unexpected(CopcError::las("laszip vlr not found"));
  auto laz = las::LazVlr::from_bytes(laz_record->data.data(), laz_record->data.size());
  if (!laz) return unexpected(CopcError::las(laz.error().message));
  auto compressor = create_compressor(std::move(file), *laz);
  if (!compressor) return unexpected(compressor.error());

  auto writer = std::make_unique<CopcWriter>();
  writer->header = std::move(*header);
  writer->compressor = std::move(*compressor);
  writer->tree = detail::Octree(cube);
  writer->start = *start;
  // Spacing and the hierarchy offset and size stay 0 until close_writer fills them. The GPS time
  // minimum starts at the largest double and the maximum at its negative, so the first recorded
  // time replaces both.
  writer->copc_info = CopcInfo{center.x,
                               center.y,
                               center.z,
                               halfsize,
                               0,
                               0,
                               0,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max()};
  // The buffer is sized to one point record of the output format, extra bytes included.
  writer->record.resize(writer->header.point_format.len());
  return writer;
}

}  // namespace copc
