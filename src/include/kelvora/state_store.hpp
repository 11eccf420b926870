#pragma once
// The application's state store: one value per type, set once at start-up and
// read by the command bodies that need it.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace kelvora {

class StateStore {
 public:
  // Stores `value` under its type. Returns false and keeps the stored value
  // when one of that type is already there.
  template <class T>
  bool set(T value) {
    auto stored = std::make_shared<T>(std::move(value));
    std::lock_guard guard(lock_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(stored)).second;
  }

  // The stored value of type T, or null when none was set. Values are never
  // removed, so the pointer stays valid as long as the store.
  template <class T>
  T* get() const {
    std::lock_guard guard(lock_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace kelvora
