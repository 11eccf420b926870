/*
 * Checks a LAS input before conversion and reports the result as JSON. validate_file opens the
 * file with the LAS reader and records its point count, format, COPC and CRS markers and EPSG
 * code, then picks one message: unreadable points first, then an existing COPC file, then a
 * missing CRS. validate_epsg looks a code up in the EPSG table, and the two to_json overloads
 * write each result.
 */
#include "pointcloud/convert/validation.hpp"

#include <sys/stat.h>

#include "input_integrity.hpp"
#include "las/reader.hpp"
#include "pointcloud/crs/crs_reader.hpp"
#include "pointcloud/crs/epsg_info.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {
namespace {

// Only the VLR identifiers are compared; the record's content is not parsed.
bool has_crs_record(const las::Header& header) {
  for (const auto& vlr : header.vlrs) {
    if (vlr.user_id == "LASF_Projection" || vlr.user_id == "liblas" || vlr.record_id == 34735 ||
        vlr.record_id == 2112) {
      return true;
    }
  }
  return false;
}

std::string bool_text(bool b) {
  return b ? "true" : "false";
}

std::string optional_json(const std::optional<std::string>& s) {
  return s ? json_quote(*s) : std::string("null");
}

}  // namespace

bool is_copc_file(const las::Header& header) {
  for (const auto& vlr : header.vlrs) {
    if (vlr.user_id == "copc") return true;
    // A COPC file is recognised by a copc user id or by copc appearing in a LASF_Spec description.
    if (vlr.user_id == "LASF_Spec" && vlr.description.find("copc") != std::string::npos) {
      return true;
    }
  }
  return false;
}

kelvora::Expected<FileValidation, std::string> validate_file(const std::string& path) {
  struct stat st;
  // Any stat failure is reported as not found, whatever the cause.
  if (::stat(path.c_str(), &st) != 0) return kelvora::unexpected("File not found: " + path);
  FileValidation v;
  struct stat again;
  v.file_size = ::stat(path.c_str(), &again) == 0 ? static_cast<uint64_t>(again.st_size) : 0;

  auto source = las::BufferedFileSource::open(path);
  if (!source) return kelvora::unexpected("Invalid file: " + source.error().message);
  auto reader = las::Reader::open(std::move(*source));
  if (!reader) return kelvora::unexpected("Invalid file: " + reader.error().message);
  const las::Header& header = (*reader)->header();

  v.point_count = header.number_of_points;
  auto number = header.point_format.number();
  // A format with no number is reported as 0.
  v.point_format = number ? *number : 0;
  v.is_copc = is_copc_file(header);
  v.has_crs = has_crs_record(header);
  // Only the horizontal code is kept.
  if (auto crs = crs::read_crs_from_header(header)) v.epsg_code = crs->horizontal;
  // A file whose point data cannot hold its header's count (cut short, or a
  // damaged chunk table) is no input to convert.
  const las::PointDataExtent& extent = (*reader)->point_data_extent();
  // Unreadable points take precedence over the COPC and CRS messages and are the only case here
  // that sets valid to false.
  if (extent.readable < v.point_count) {
    v.valid = false;
    v.message = unreadable_points_text(extent.readable, v.point_count, extent.shortfall);
  } else if (v.is_copc) {
    v.message = "File is already in COPC format";
  } else if (!v.has_crs) {
    v.message = "Warning: No CRS information found. Output may not display correctly.";
  }
  return v;
}

EpsgValidation validate_epsg(uint16_t code) {
  EpsgValidation v;
  v.code = code;
  if (auto info = crs::epsg_info(code, std::nullopt)) {
    v.valid = true;
    v.name = info->name;
  }
  return v;
}

// Absent optional fields are written as JSON null; text passes through json_quote.
std::string to_json(const FileValidation& v) {
  return "{\"valid\":" + bool_text(v.valid) + ",\"isCopc\":" + bool_text(v.is_copc) +
         ",\"hasCrs\":" + bool_text(v.has_crs) +
         ",\"epsgCode\":" + (v.epsg_code ? std::to_string(*v.epsg_code) : std::string("null")) +
         ",\"pointCount\":" + std::to_string(v.point_count) +
         ",\"pointFormat\":" + std::to_string(v.point_format) +
         ",\"fileSize\":" + std::to_string(v.file_size) +
         ",\"message\":" + optional_json(v.message) + "}";
}

std::string to_json(const EpsgValidation& v) {
  return "{\"valid\":" + bool_text(v.valid) + ",\"code\":" + std::to_string(v.code) +
         ",\"name\":" + optional_json(v.name) + "}";
}

}  // namespace pointcloud
