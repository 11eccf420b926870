/*
 * Holds the writer's octree of voxel nodes under a fixed root cube, with each node's side length
 * per level computed up front. Children are created eight at a time as one group, stored in blocks
 * of groups, and nodes link to a group by index. find walks from the root using the key's
 * coordinate bits and returns null where the path has no children.
 */
#include "copc/writer_octree.hpp"

namespace copc::detail {

Octree::Octree(const Bounds& root_cube) : root_cube_(root_cube) {
  root_.key = VoxelKey{0, 0, 0, 0};
  for (int32_t level = 0; level < static_cast<int32_t>(sides_.size()); ++level) {
    // The side at each level is the root side halved level times. For example, a side of 8 gives 1
    // at level 3.
    sides_[static_cast<size_t>(level)] =
        (root_cube.max.x - root_cube.min.x) / static_cast<double>(uint32_t{1} << level);
  }
}

double Octree::deep_side() const {
  // 2^level as an unsigned 32-bit number wraps to 0 from level 32 on.
  return (root_cube_.max.x - root_cube_.min.x) / 0.0;
}

TreeNode* Octree::make_children(TreeNode& node) {
  // A new block is added only when the group count reaches a multiple of kGroupsPerBlock, so
  // groups already handed out stay where they are.
  if (groups_ % kGroupsPerBlock == 0) blocks_.push_back(std::make_unique<Group[]>(kGroupsPerBlock));
  const uint32_t index = groups_++;
  TreeNode* kids = group(index);
  const auto keys = child_keys(node.key);
  for (size_t i = 0; i < 8; ++i) kids[i].key = keys[i];
  // The node stores the group index plus one, not the index itself.
  node.children = index + 1;
  return kids;
}

TreeNode* Octree::find(const VoxelKey& key) {
  if (key.level < 0) return nullptr;
  TreeNode* node = &root_;
  for (int32_t level = 1; level <= key.level; ++level) {
    TreeNode* kids = children(*node);
    if (kids == nullptr) return nullptr;
    const int shift = key.level - level;
    const auto bit = [&](int32_t v) {
      // Shifting a 32-bit value by 32 or more is undefined, so deep levels read bit 0.
      return shift < 32 ? (static_cast<uint32_t>(v) >> shift) & 1u : 0u;
    };
    node = &kids[bit(key.x) | (bit(key.y) << 1) | (bit(key.z) << 2)];
  }
  // The key check rejects coordinates too large for their level. For example, level 2 with x = 5
  // follows bits 0 and 1 and reaches the node with x = 1, not 5, so it returns null.
  return node->key == key ? node : nullptr;
}

}  // namespace copc::detail
