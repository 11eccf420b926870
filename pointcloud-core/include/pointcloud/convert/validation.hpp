#pragma once
// Validation of input files and EPSG codes for the page.

#include <cstdint>
#include <optional>
#include <string>

#include "kelvora/expected.hpp"
#include "las/header.hpp"

namespace pointcloud {

struct FileValidation {
  bool valid = true;
  bool is_copc = false;
  bool has_crs = false;
  std::optional<uint16_t> epsg_code;
  uint64_t point_count = 0;
  uint8_t point_format = 0;
  uint64_t file_size = 0;
  std::optional<std::string> message;
};

struct EpsgValidation {
  bool valid = false;
  uint16_t code = 0;
  std::optional<std::string> name;
};

// Reads only the header part of the file (and a LAZ file's chunk table); "File
// not found: {}" or "Invalid file: {}". A file whose point data cannot hold its
// header's count answers `valid` false, the message naming the shortfall.
kelvora::Expected<FileValidation, std::string> validate_file(const std::string& path);
EpsgValidation validate_epsg(uint16_t code);

// A VLR of user "copc", or of user "LASF_Spec" whose description contains "copc".
bool is_copc_file(const las::Header& header);

// Compact JSON with the keys in field order.
std::string to_json(const FileValidation& v);
std::string to_json(const EpsgValidation& v);

}  // namespace pointcloud
