// shell/managed_state.hpp - one shared value per type, registered at start-up and found by type.
//
// Commands and tasks ask for the value of a type and get it or nothing. The first registration
// of a type wins: registering it again keeps the first value and drops the new one. Each
// registration carries a name, and `registered_names` lists them in registration order, which is
// the order in which services can find each other.
//
// Lives on: any thread; the map's mutex is held only to look up or insert one entry.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace qv::app::shell {

class ManagedState {
 public:
  // True when `value` was registered, false when the type already had a value (kept) or the
  // value is null.
  template <class T>
  bool manage(std::string name, std::shared_ptr<T> value) {
    if (!value) return false;
    std::lock_guard lock(mutex_);
    const auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)), std::move(value));
    if (inserted) names_.push_back(std::move(name));
    return inserted;
  }

  template <class T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // The value of T, creating it with `make()` and registering it under `name` when absent.
  template <class T, class Make>
  std::shared_ptr<T> get_or_manage(std::string name, Make make) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(std::type_index(typeid(T)));
    if (it != values_.end()) return std::static_pointer_cast<T>(it->second);
    std::shared_ptr<T> value = make();
    values_.emplace(std::type_index(typeid(T)), value);
    names_.push_back(std::move(name));
    return value;
  }

  [[nodiscard]] std::vector<std::string> registered_names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }

  // Drops every value (released outside the lock); used once at exit.
  void clear() {
    std::unordered_map<std::type_index, std::shared_ptr<void>> values;
    {
      std::lock_guard lock(mutex_);
      values.swap(values_);
    }
  }

 private:
  mutable std::mutex mutex_;  // guards the map and the names for one lookup or insert
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
  std::vector<std::string> names_;
};

}  // namespace qv::app::shell
