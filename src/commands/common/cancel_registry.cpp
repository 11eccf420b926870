/*
 * Keeps a boolean cancel flag per path behind a mutex, with two process-wide instances: one for
 * conversions and one for classifications. Once broken, the registry refuses sets, ignores
 * removals and reads every path as not cancelled. It becomes broken through an allocation failure
 * during an insert or through mark_broken. Every mutation ends by calling changed(), and the
 * cached lookup reuses a stored answer only while changes_ still equals the count saved with it.
 */
#include "kelvora/commands/cancel_registry.hpp"

#include <new>

namespace kelvora {

// Returns false without changing anything when the registry is broken. An existing entry is
// overwritten, so a start-of-run false replaces an earlier cancel.
bool CancelRegistry::set_flag(std::string_view path, bool value) {
  std::lock_guard guard(lock_);
  if (broken_) return false;
  try {
    auto it = flags_.find(path);
    if (it != flags_.end()) {
      it->second = value;
    } else {
      flags_.emplace(std::string(path), value);
    }
  } catch (const std::bad_alloc&) {
    broken_ = true;  // an insert interrupted under the lock leaves the map suspect
    changed();
    return false;
  }
  changed();
  return true;
}

void CancelRegistry::remove_flag(std::string_view path) {
  std::lock_guard guard(lock_);
  if (broken_) return;
  auto it = flags_.find(path);
  if (it != flags_.end()) flags_.erase(it);
  changed();
}

bool CancelRegistry::lookup(std::string_view path) const {
  std::lock_guard guard(lock_);
  if (broken_) return false;
  auto it = flags_.find(path);
  return it != flags_.end() && it->second;
}

// This is the fast path that skips the lock. The cache holds changes_ shifted left one bit, with
// the flag in bit 0. For example, with changes_ at 3 and the flag true it stores 3 << 1 | 1 = 7; a
// later call sees 7 >> 1 == 3 and returns 7 & 1 without locking.
bool CancelRegistry::lookup(std::string_view path, std::atomic<uint64_t>& cache) const {
  const uint64_t seen = cache.load(std::memory_order_relaxed);
  if (seen != kNoLookup && seen >> 1 == changes_.load(std::memory_order_acquire)) {
    return (seen & 1) != 0;
  }
  std::lock_guard guard(lock_);
  // A broken registry reads false, and that answer is cached like any other.
  auto it = broken_ ? flags_.end() : flags_.find(path);
  const bool flag = it != flags_.end() && it->second;
  cache.store(changes_.load(std::memory_order_relaxed) << 1 | uint64_t{flag},
              std::memory_order_relaxed);
  return flag;
}

bool CancelRegistry::broken() const {
  std::lock_guard guard(lock_);
  return broken_;
}

void CancelRegistry::mark_broken() {
  std::lock_guard guard(lock_);
  broken_ = true;
  changed();
}

CancelRegistry& conversion_cancel_flags() {
  static CancelRegistry registry;
  return registry;
}

CancelRegistry& classification_cancel_flags() {
  static CancelRegistry registry;
  return registry;
}

bool is_conversion_cancelled(std::string_view path) {
  return conversion_cancel_flags().lookup(path);
}

bool is_classification_cancelled(std::string_view path) {
  return classification_cancel_flags().lookup(path);
}

}  // namespace kelvora
