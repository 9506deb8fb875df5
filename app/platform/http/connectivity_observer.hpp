// platform/http/connectivity_observer.hpp - what the cloud client reports after each request.
//
// The connectivity monitor implements `ConnectivityObserver` and is installed into the
// `ApiClient`: a transport failure or a 5xx answer is a failure ("http 503"), every other answer a
// success, 4xx and 426 included. The update service installs an `UpdateRequiredListener`, which
// receives the raw body of every 426 answer to `get_json`, `send_json` and `conditional_get`.
//
// Lives on: implementations are called from whichever task completes a request, several at once.
#pragma once

#include <functional>
#include <string_view>

namespace qv::app::platform::http {

class ConnectivityObserver {
 public:
  virtual ~ConnectivityObserver() = default;
  virtual void on_success() = 0;
  // `detail`: the transport's error text, or "http " followed by the status.
  virtual void on_failure(std::string_view detail) = 0;
};

// Called on the requesting task, before that request returns.
using UpdateRequiredListener = std::function<void(std::string_view body)>;

}  // namespace qv::app::platform::http
