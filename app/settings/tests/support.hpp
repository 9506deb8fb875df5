// tests/support.hpp - a runtime, a temporary database, recording fakes and a way to await here.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/events.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/open.hpp"
#include "qv/testing/temp_folder.hpp"
#include "settings/autostart_port.hpp"
#include "settings/port_listener.hpp"

namespace qv::app::settings::testing {

// Supplies the doubles that the settings tests plug into the service in place of the desktop and
// the running server. The sink keeps what was emitted for later inspection, while the autostart
// and listener fakes expose public fields that a test sets or reads directly. Only the sink locks,
// so the other fakes' fields are for use between calls.
class TempFolder : public ::qv::testing::TempFolder {
 public:
  TempFolder() : ::qv::testing::TempFolder("qv-settings-") {}
};

struct Emitted {
  std::string name;
  json::Value payload;
};

class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    // Events may be emitted from a runtime thread while the test thread reads, so both sides take
    // the lock.
    std::lock_guard lock(mutex_);
    // The name arrives as a view, so it is copied into a string that outlives the call.
    events_.push_back({std::string(name), payload});
  }
  [[nodiscard]] std::vector<Emitted> named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    // Returns copies, so the caller can inspect them after the lock is gone.
    std::vector<Emitted> out;
    for (const auto& event : events_) {
      if (event.name == name) {
        out.push_back(event);
      }
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Emitted> events_;
};

class FakeAutostart final : public AutostartPort {
 public:
  std::expected<bool, platform::PlatformError> is_enabled() override {
    if (failure) {
      return std::unexpected(*failure);
    }
    return enabled;
  }
  std::expected<void, platform::PlatformError> set_enabled(bool value) override {
    // A set failure blocks the change before `enabled` is touched, and it stays in force until the
    // test resets it.
    if (failure) {
      return std::unexpected(*failure);
    }
    enabled = value;
    return {};
  }

  bool enabled = false;
  std::optional<platform::PlatformError> failure;
};

// The local API's server as a real listener on 127.0.0.1; restarting it re-binds the port.
class FakePortListener final : public PortListener {
 public:
  boost::asio::awaitable<std::expected<void, SettingsError>> restart(std::uint16_t port) override {
    // Counted before the checks, so refused restarts are included.
    ++restarts;
    if (!is_local_port(port)) {
      co_return std::unexpected(SettingsError::out_of_range());
    }
    // The bind test closes its listener again, so this fake holds no port between calls.
    if (!bind_test(port)) {
      co_return std::unexpected(SettingsError::in_use());
    }
    co_return std::expected<void, SettingsError>{};
  }

  int restarts = 0;
};

}  // namespace qv::app::settings::testing
