#pragma once
// The error kinds of the COPC writer and reader, with their fixed texts.

#include <ostream>
#include <string>

#include "kelvora/expected.hpp"
#include "kelvora/geometry.hpp"
#include "las/error.hpp"
#include "las/format.hpp"

namespace copc {

enum class PointAddErrorKind { PointAttributesMismatch, PointNotInBounds };

struct PointAddError {
  PointAddErrorKind kind = PointAddErrorKind::PointNotInBounds;
  las::Format format;  // the header's format, for PointAttributesMismatch
};

enum class CopcErrorKind {
  WriterClosed,
  NoPointsAdded,
  Las,
  Laz,
  InvalidResolution,
  Io,
  CopcInfoVlrMissing,
  HierarchyVlrMissing,
  LaszipVlrMissing,
  PointNotPlaced,
  BoundsNotNormal,
  InvalidPoint,
};

struct CopcError {
  CopcErrorKind kind = CopcErrorKind::Io;
  std::string wrapped;     // Las, Laz, Io: the wrapped error's own text
  double resolution = 0;   // InvalidResolution
  kelvora::Bounds bounds;  // BoundsNotNormal
  PointAddError point;     // InvalidPoint

  static CopcError simple(CopcErrorKind kind) { return CopcError{kind, {}, 0, {}, {}}; }
  static CopcError las(std::string text) {
    return {CopcErrorKind::Las, std::move(text), 0, {}, {}};
  }
  static CopcError laz(std::string text) {
    return {CopcErrorKind::Laz, std::move(text), 0, {}, {}};
  }
  static CopcError io(std::string text) { return {CopcErrorKind::Io, std::move(text), 0, {}, {}}; }
  static CopcError io_errno(int errnum);
  static CopcError unexpected_eof();
  // A LAS layer error keeps its kind: Las, Laz or Io.
  static CopcError from(const las::Error& e);
  static CopcError invalid_resolution(double r);
  static CopcError bounds_not_normal(const kelvora::Bounds& b);
  static CopcError invalid_point(PointAddError p) {
    return {CopcErrorKind::InvalidPoint, {}, 0, {}, p};
  }
};

template <class T>
using Result = kelvora::Expected<T, CopcError>;
using kelvora::unexpected;

std::string to_string(const PointAddError& e);
std::string to_string(const CopcError& e);

// Writes the error's text into `sink`; false only when the sink itself failed.
bool format_copc_error(const CopcError& e, std::ostream& sink);

// "Vector { x: 1.0, y: 2.0, z: 3.0 }" and "Bounds { min: ..., max: ... }".
std::string debug_vector(const kelvora::Vector& v);
std::string debug_bounds(const kelvora::Bounds& b);

}  // namespace copc
