#pragma once
// The CRS a LAS header names in its "LASF_Projection" records: a WKT text (2112)
// or GeoTIFF keys (34735 with parameters in 34736 and 34737).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvora/expected.hpp"
#include "las/header.hpp"

namespace pointcloud::crs {

// The CRS a file names: the EPSG code of its horizontal CRS and, when named,
// of a vertical CRS. A code is the CRS's own or one that PROJ finds equivalent;
// codes that GeoTIFF keys merely list are taken as they stand.
struct Crs {
  std::optional<uint16_t> horizontal;
  std::optional<uint16_t> vertical;
  // The horizontal CRS as WKT when GeoTIFF keys define or amend it (a unit
  // override, parameters, a geocentric model); empty when the code says it all.
  std::string definition;
  friend bool operator==(const Crs&, const Crs&) = default;
};

// The value of one GeoTIFF key.
struct GeoTiffData {
  using U16 = uint16_t;
  using String = std::string;  // UTF-8, decoded from Latin-1
  using Doubles = std::vector<double>;
  std::variant<U16, String, Doubles> value;

  friend bool operator==(const GeoTiffData&, const GeoTiffData&) = default;
};

// Appends "U16(3)", "String(\"a\\\"b\")" or "Doubles([1.0, 0.5])".
void debug_geotiff_data(std::string& out, const GeoTiffData& data);
std::string debug_text(const GeoTiffData& data);

// A read past the end of a record's data: the only I/O failure of the reader.
struct CrsIoError {
  std::string kind = "UnexpectedEof";
  std::string message;
  friend bool operator==(const CrsIoError&, const CrsIoError&) = default;
};

enum class CrsErrorKind {
  NoCrs,
  UserDefinedCrs,
  UnreadableWktCrs,
  UnreadableGeotiffCrs,
  UndefinedDataForGeoTiffKey,
  UnimplementedForGeoTiffStringAndDoubleData,
  Io,
};

struct CrsError {
  CrsErrorKind kind = CrsErrorKind::NoCrs;
  uint16_t key_id = 0;  // UndefinedDataForGeoTiffKey
  GeoTiffData data;     // UnimplementedForGeoTiffStringAndDoubleData
  CrsIoError io;        // Io

  static CrsError of(CrsErrorKind kind) { return CrsError{kind, 0, {}, {}}; }
  static CrsError undefined_data_for_key(uint16_t key_id);
  static CrsError unimplemented(GeoTiffData data);
  static CrsError unexpected_eof();

  // The fixed text of the kind (the I/O error's own text for Io).
  std::string message() const;

  friend bool operator==(const CrsError&, const CrsError&) = default;
};

// Appends the one-line debug form: "NoCrs", "UndefinedDataForGeoTiffKey(3072)",
// "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })".
void debug_crs_error(std::string& out, const CrsError& error);
std::string debug_text(const CrsError& error);

// Reads the CRS from the header's VLRs and EVLRs; nothing else of the header.
// A WKT record decides alone; otherwise the GeoTIFF keys.
kelvora::Expected<Crs, CrsError> read_crs_from_header(const las::Header& header);

}  // namespace pointcloud::crs
