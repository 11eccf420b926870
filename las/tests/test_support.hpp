/*
 * Builds fixture paths under the compile-time directory KELVORA_FIXTURES_DIR, reads whole files as
 * bytes, makes per-process temporary paths, and loads the reference decode table into a map keyed
 * by file name.
 */
#pragma once
// Helpers of the LAS/LAZ tests: fixture paths, whole-file reads, SHA-256 and the
// reference decode table of the shared fixtures.

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kelvora/sha256.hpp"

namespace las_test {

inline std::string fixture(const std::string& name) {
  return std::string(KELVORA_FIXTURES_DIR) + "/" + name;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string temp_path(const std::string& name) {
  // The process id keeps parallel test runs apart: pid 4321 and "a.laz" give
  // "/tmp/kelvora_las_test_4321_a.laz".
  return "/tmp/kelvora_las_test_" + std::to_string(::getpid()) + "_" + name;
}

using Sha256 = kelvora::Sha256;

struct ReferenceRow {
  std::string file;
  std::string points;
  std::string record_length;
  std::string point_format;
  std::string sha256;
  std::string twin_check;
};

// REFERENCE_DECODE.tsv by file name.
inline std::map<std::string, ReferenceRow> reference_table() {
  std::map<std::string, ReferenceRow> rows;
  std::ifstream in(fixture("REFERENCE_DECODE.tsv"));
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    // Rows with fewer than seven columns are skipped; columns 1 and 5 are not kept, and twin_check
    // stays empty without an eighth column.
    if (cols.size() < 7) continue;
    ReferenceRow r{cols[0], cols[2], cols[3], cols[4], cols[6], cols.size() > 7 ? cols[7] : ""};
    // A repeated file name keeps the later row.
    rows[r.file] = r;
  }
  return rows;
}

}  // namespace las_test
