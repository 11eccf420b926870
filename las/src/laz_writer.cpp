#include "writer_impl.hpp"

namespace las {

Result<std::unique_ptr<Writer>> make_laz_writer(std::unique_ptr<OutputFile>, Header) {
  return unexpected(laz_error("LAZ writing is not available yet"));
}

}  // namespace las
