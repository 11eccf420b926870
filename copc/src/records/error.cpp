/*
 * Builds CopcError values from OS error numbers, end of file, LAS-layer errors, a resolution or a
 * bounds box, and renders any of them as one line of text. The factories fill only the payload
 * field that matches the kind, and to_string reads back that same field: resolution for
 * InvalidResolution, bounds for BoundsNotNormal, point for InvalidPoint and wrapped for the three
 * wrapped kinds. format_copc_error is the stream-facing end of that path.
 */
#include "copc/error.hpp"

#include "kelvora/float_text.hpp"
#include "kelvora/io_error.hpp"

namespace copc {

CopcError CopcError::io_errno(int errnum) {
  return io(kelvora::os_error_text(errnum));
}

CopcError CopcError::unexpected_eof() {
  return io(kelvora::kUnexpectedEofText);
}

// Laz and Io keep their kind. Las, and any kind value outside the listed cases, leaves the switch
// and becomes a Las error, so the message is never lost.
CopcError CopcError::from(const las::Error& e) {
  switch (e.kind) {
    case las::ErrorKind::Laz:
      return laz(e.message);
    case las::ErrorKind::Io:
      return io(e.message);
    case las::ErrorKind::Las:
      break;
  }
  return las(e.message);
}

CopcError CopcError::invalid_resolution(double r) {
  CopcError e = simple(CopcErrorKind::InvalidResolution);
  e.resolution = r;
  return e;
}

CopcError CopcError::bounds_not_normal(const kelvora::Bounds& b) {
  CopcError e = simple(CopcErrorKind::BoundsNotNormal);
  e.bounds = b;
  return e;
}

// Gives text of the form "Vector { x: …, y: …, z: … }", with each coordinate formatted by
// debug_float.
std::string debug_vector(const kelvora::Vector& v) {
  return "Vector { x: " + kelvora::debug_float(v.x) + ", y: " + kelvora::debug_float(v.y) +
         ", z: " + kelvora::debug_float(v.z) + " }";
}

std::string debug_bounds(const kelvora::Bounds& b) {
  return "Bounds { min: " + debug_vector(b.min) + ", max: " + debug_vector(b.max) + " }";
}

// Only PointAttributesMismatch reports the format. Every other kind gets the out-of-bounds text.
std::string to_string(const PointAddError& e) {
  if (e.kind == PointAddErrorKind::PointAttributesMismatch) {
    return "The point attributes of a point in the iterator don't match the header: " +
           las::debug_text(e.format);
  }
  return "A point in the iterator was not inside the bounds of the header";
}

std::string to_string(const CopcError& e) {
  switch (e.kind) {
    case CopcErrorKind::WriterClosed:
      return "This writer has already been closed";
    case CopcErrorKind::NoPointsAdded:
      return "There are no points added to this file";
    case CopcErrorKind::Las:
    case CopcErrorKind::Laz:
    case CopcErrorKind::Io:
      // Wrapped errors carry their text as produced by the lower layer, so it is returned
      // unchanged.
      return e.wrapped;
    case CopcErrorKind::InvalidResolution:
      return "The requested error is not possible: " + kelvora::display_float(e.resolution);
    case CopcErrorKind::CopcInfoVlrMissing:
      return "The source to be read does not contain a COPC info vlr";
    case CopcErrorKind::HierarchyVlrMissing:
      return "The source to be read does not contain a EPT hierarchy vlr";
    case CopcErrorKind::LaszipVlrMissing:
      return "laszip vlr not found";
    case CopcErrorKind::PointNotPlaced:
      return "The point could not be added to any node in the octree";
    case CopcErrorKind::BoundsNotNormal:
      return "the bounds in the passed in header is not normal: " + debug_bounds(e.bounds);
    case CopcErrorKind::InvalidPoint:
      return to_string(e.point);
  }
  // Reached only for a kind value the switch does not list, and it then yields an empty string.
  return {};
}

// Returns the stream's state after the write, so it is false when the sink has failed.
bool format_copc_error(const CopcError& e, std::ostream& sink) {
  sink << to_string(e);
  return static_cast<bool>(sink);
}

}  // namespace copc
