// qv/local_api/set_once.hpp - a slot that the application fills once with one of its services.
//
// The first `set` wins; a later one is refused (the caller logs it). Readers get the service or
// null while the slot is empty.
//
// Lives on: any thread (a mutex guards the pointer's one swap and each read's copy).
#pragma once

#include <memory>
#include <mutex>

namespace qv::local_api {

template <class T>
class SetOnce {
 public:
  // False when the slot was already filled; the new service is dropped.
  bool set(std::shared_ptr<T> service) {
    std::lock_guard lock(mutex_);
    if (service_) return false;
    service_ = std::move(service);
    return true;
  }
  [[nodiscard]] std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    return service_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> service_;
};

}  // namespace qv::local_api
