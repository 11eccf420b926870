#include "reader_impl.hpp"

namespace las {

Result<std::unique_ptr<Reader>> make_laz_reader(std::unique_ptr<Source>, HeaderPart) {
  return unexpected(laz_error("LAZ decoding is not available yet"));
}

}  // namespace las
