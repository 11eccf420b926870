#pragma once
// Process-wide cancel flags of running conversions and classifications.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvora {

class CancelRegistry {
 public:
  // Inserts or overwrites; false when the registry is broken (nothing changes).
  bool set_flag(std::string_view path, bool value);
  // Removes the entry if there is one; nothing when broken.
  void remove_flag(std::string_view path);
  // The stored flag; false when absent or broken. Allocates nothing.
  bool lookup(std::string_view path) const;
  // The same answer for a caller that asks once per point: `cache` (starting
  // at kNoLookup, one per caller and path) keeps the last answer, which stands
  // until any flag of the registry changes, so most lookups take no lock.
  static constexpr uint64_t kNoLookup = UINT64_MAX;
  bool lookup(std::string_view path, std::atomic<uint64_t>& cache) const;
  bool broken() const;
  // Marks the registry unusable for the rest of the process.
  void mark_broken();

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  mutable std::mutex lock_;
  std::unordered_map<std::string, bool, Hash, std::equal_to<>> flags_;
  bool broken_ = false;
  // Counts changes, each made under the lock once the change is complete.
  std::atomic<uint64_t> changes_{0};
  void changed() {
    changes_.store(changes_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
};

// The two registries, created on first use.
CancelRegistry& conversion_cancel_flags();
CancelRegistry& classification_cancel_flags();

bool is_conversion_cancelled(std::string_view path);
bool is_classification_cancelled(std::string_view path);

}  // namespace kelvora
