/*
 * Reprojects every point of a geometry list from source to target by handing reproject_groups_with
 * a lambda that builds one Transformer on first use and reuses it for every later point.
 */
#include <optional>

#include "convert/crs/reproject_groups_with.hpp"
#include "pointcloud/crs/projection.hpp"

namespace pointcloud::crs {

kelvora::Expected<GeometryList, std::string> reproject_groups(const GeometryList& groups,
                                                              const Projection& source,
                                                              const Projection& target,
                                                              double z_factor) {
  // Built at the first point, so a list without points never fails.
  std::optional<Transformer> transformer;
  auto transform =
      [&](const kelvora::Vector& p) -> kelvora::Expected<kelvora::Vector, TransformError> {
    // A failure to create the transformer is returned for the first point, and
    // reproject_groups_with stops the whole batch at that error.
    if (!transformer) {
      auto created = Transformer::create(source, target);
      if (!created) return kelvora::unexpected(std::move(created).error());
      transformer.emplace(std::move(*created));
    }
    return transformer->transform(p);
  };
  return reproject_groups_with(groups, transform, target.is_geographic(), z_factor);
}

}  // namespace pointcloud::crs
