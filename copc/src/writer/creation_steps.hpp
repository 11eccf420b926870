#pragma once
// Steps of writer creation, kept apart so that each can be tested alone.

#include <vector>

#include "copc/error.hpp"
#include "copc/records.hpp"
#include "copc/writer.hpp"
#include "las/header.hpp"
#include "las/laz.hpp"

namespace copc::detail {

enum class RecordTreatment { Drop, Keep, KeepWkt };

// What happens to one input record, by its user id (any letter case) and record id.
RecordTreatment classify_record(const las::Vlr& record);

struct KeptRecords {
  std::vector<las::Vlr> vlrs;
  std::vector<las::Vlr> evlrs;
  bool has_wkt = false;
};

// The input's records that travel into the output: kept VLRs, then WKT EVLRs
// moved behind them (both fixed up), then the added WKT record when the input
// carries none and `wkt_for_header` gives a text.
KeptRecords keep_records(const las::Header& input, const WktForHeader& wkt_for_header);

// Every axis extent is a normal float.
bool bounds_are_normal(const Bounds& b);

// The LAS 1.4 header of the COPC file: format 6, 7 or 8 compressed, no points,
// the COPC info placeholder, the LAZ record and the kept records.
Result<las::Header> convert_header(const las::Header& input, KeptRecords kept,
                                   const las::LazVlr& laz_vlr);

// The output point format for the input's (1 -> 6, 3 -> 7; 6, 7, 8 kept).
Result<las::Format> copc_format(const las::Format& input);

// The root cube around the header's box.
Bounds root_cube(const Bounds& b, Vector& center, double& halfsize);

}  // namespace copc::detail
