#pragma once
// The writer's octree in compact form. A node is 32 bytes (key, running point
// count, its children's place, the flushed mark); the eight children of a node
// are created together and sit side by side in blocks that never move; a
// node's cube is worked out from its key, with the formula the children's
// cubes are defined by, instead of being stored. A split node then costs 256
// bytes rather than about a kilobyte, and a walk down a point's path touches
// one cache line per level: large runs split hundreds of thousands of nodes.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "copc/records.hpp"

namespace copc::detail {

struct alignas(32) TreeNode {
  VoxelKey key;
  int32_t point_count = 0;     // points placed in the node so far
  uint32_t children : 31 = 0;  // 1 + the index of the children's group; 0: none yet
  uint32_t flushed : 1 = 0;    // written early by the buffer limit (key in `flushed_nodes`)
  // Where the node's entries in the writer's node_buffers and node_cells were
  // last found: a lookup tries there before it hashes.
  uint32_t buffer_slot = kNoSlot;
  uint32_t cells_slot = kNoSlot;

  static constexpr uint32_t kNoSlot = ~uint32_t{0};
};

class Octree {
 public:
  Octree() = default;
  explicit Octree(const Bounds& root_cube);

  TreeNode& root() { return root_; }
  const TreeNode& root() const { return root_; }
  const Bounds& root_cube() const { return root_cube_; }

  // The node's eight children in child order, or nullptr when it has none.
  TreeNode* children(const TreeNode& node) {
    return node.children == 0 ? nullptr : group(node.children - 1);
  }
  // The node's children, created (with their keys) when it has none yet.
  TreeNode* split(TreeNode& node) {
    return node.children != 0 ? group(node.children - 1) : make_children(node);
  }

  // The cube of a node: the root cube at level 0, else from the key.
  Bounds cube(const VoxelKey& k) const {
    if (k.level == 0) return root_cube_;
    const Vector& o = root_cube_.min;
    return Bounds{{face(k.level, k.x, o.x), face(k.level, k.y, o.y), face(k.level, k.z, o.z)},
                  {face(k.level, int64_t{k.x} + 1, o.x), face(k.level, int64_t{k.y} + 1, o.y),
                   face(k.level, int64_t{k.z} + 1, o.z)}};
  }
  // One axis of a cube: the lower and upper face of index k at `level`.
  double face(int32_t level, int64_t k, double origin) const {
    return static_cast<double>(k) * side(level) + origin;
  }
  // The side length of the nodes of `level`, from the root cube's x extent.
  double side(int32_t level) const {
    if (level >= 0 && level < static_cast<int32_t>(sides_.size())) {
      return sides_[static_cast<size_t>(level)];
    }
    return deep_side();
  }

  // The node of `key`, or nullptr when it was never created.
  TreeNode* find(const VoxelKey& key);
  // Nodes in the tree, the root included.
  size_t size() const { return 1 + 8 * size_t{groups_}; }

 private:
  static constexpr size_t kGroupsPerBlock = 1024;
  using Group = std::array<TreeNode, 8>;

  double deep_side() const;
  TreeNode* make_children(TreeNode& node);
  TreeNode* group(uint32_t index) {
    return blocks_[index / kGroupsPerBlock][index % kGroupsPerBlock].data();
  }

  Bounds root_cube_;
  std::array<double, 32> sides_{};
  TreeNode root_;
  std::vector<std::unique_ptr<Group[]>> blocks_;
  uint32_t groups_ = 0;
};

}  // namespace copc::detail
