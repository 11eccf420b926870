// Which input records travel into the COPC file.

#include <algorithm>
#include <cctype>
#include <string>

#include "writer/creation_steps.hpp"

namespace copc::detail {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

RecordTreatment classify_record(const las::Vlr& record) {
  const std::string user = lower(record.user_id);
  const uint16_t id = record.record_id;
  // The writer writes its own COPC info, hierarchy and LAZ records.
  if (user == "copc" && (id == kCopcInfoRecordId || id == kHierarchyRecordId)) {
    return RecordTreatment::Drop;
  }
  if (user == "laszip encoded" && id == 22204) return RecordTreatment::Drop;
  // Waveform descriptors and packets describe data the file does not carry.
  if (user == "lasf_spec" && ((id >= 100 && id <= 354) || id == 65535)) {
    return RecordTreatment::Drop;
  }
  if (user == "lasf_projection") {
    // GeoTIFF keys: the CRS travels as WKT only.
    if (id == 34735 || id == 34736 || id == 34737) return RecordTreatment::Drop;
    if (id == kWktRecordId) return RecordTreatment::KeepWkt;
  }
  return RecordTreatment::Keep;
}

KeptRecords keep_records(const las::Header& input, const WktForHeader& wkt_for_header) {
  KeptRecords kept;
  for (const las::Vlr& vlr : input.vlrs) {
    switch (classify_record(vlr)) {
      case RecordTreatment::Drop:
        break;
      case RecordTreatment::Keep:
        kept.vlrs.push_back(vlr);
        break;
      case RecordTreatment::KeepWkt:
        kept.vlrs.push_back(vlr);
        kept.vlrs.back().data = fix_vertical_datum_wkt(vlr.data);
        kept.has_wkt = true;
        break;
    }
  }
  for (const las::Vlr& evlr : input.evlrs) {
    switch (classify_record(evlr)) {
      case RecordTreatment::Drop:
        break;
      case RecordTreatment::Keep:
        kept.evlrs.push_back(evlr);
        break;
      case RecordTreatment::KeepWkt:
        // Readers look for the CRS among the VLRs.
        kept.vlrs.push_back(evlr);
        kept.vlrs.back().data = fix_vertical_datum_wkt(evlr.data);
        kept.has_wkt = true;
        break;
    }
  }
  if (!kept.has_wkt && wkt_for_header) {
    if (auto wkt = wkt_for_header(input)) {
      kept.vlrs.push_back(las::Vlr{kProjectionUserId, kWktRecordId, "",
                                   std::vector<uint8_t>(wkt->begin(), wkt->end())});
    }
  }
  return kept;
}

}  // namespace copc::detail
