/*
 * Opens a path as a buffered LAS byte source, returns it as a las::Source, and prefixes any open
 * error.
 */
#include "pointcloud/convert/input_file.hpp"

namespace pointcloud {

kelvora::Expected<std::unique_ptr<las::Source>, std::string> open_input_file(
    const std::string& path) {
  auto file = las::BufferedFileSource::open(path);
  if (!file) return kelvora::unexpected("Failed to open input: " + file.error().message);
  return std::unique_ptr<las::Source>(std::move(*file));
}

}  // namespace pointcloud
