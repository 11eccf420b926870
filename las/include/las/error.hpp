#pragma once
// Errors of the LAS/LAZ layer: one kind per source, with the layer's own text.

#include <string>
#include <utility>

#include "kelvora/expected.hpp"

namespace las {

enum class ErrorKind {
  Las,  // LAS header, records and point records
  Laz,  // LAZ record, chunks and item codecs
  Io,   // an I/O failure, text as kelvora::os_error_text or "failed to fill whole buffer"
};

struct Error {
  ErrorKind kind = ErrorKind::Las;
  std::string message;  // the complete text shown to users
};

inline Error las_error(std::string m) {
  return {ErrorKind::Las, std::move(m)};
}
inline Error laz_error(std::string m) {
  return {ErrorKind::Laz, std::move(m)};
}
// An I/O failure inside the LAS part prints the I/O text itself.
inline Error io_error(std::string m) {
  return {ErrorKind::Io, std::move(m)};
}
// An I/O failure inside the LAZ part prints "IoError: " and the I/O text.
inline Error laz_io_error(const std::string& io_text) {
  return {ErrorKind::Laz, "IoError: " + io_text};
}

template <class T>
using Result = kelvora::Expected<T, Error>;

using kelvora::unexpected;

}  // namespace las
