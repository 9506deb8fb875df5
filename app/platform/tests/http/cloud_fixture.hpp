// tests/http/cloud_fixture.hpp - an ApiClient pointed at a fake cloud, with a recording observer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/http/api_client.hpp"
#include "qv/async/runtime.hpp"
#include "qv/json/shape.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/async/block_on.hpp"

namespace qv::app::platform::http::testing {

// A small answer record.
struct Thing {
  std::string name;
  std::uint32_t count = 0;
  friend bool operator==(const Thing&, const Thing&) = default;
};
constexpr auto json_shape(std::type_identity<Thing>) {
  return json::record<Thing>("Thing", json::field("name", &Thing::name), json::field("count", &Thing::count));
}

// A request body whose keys must go out in declared order, with null for the absent note.
struct NewThing {
  std::string name;
  std::optional<std::string> note;
  std::uint32_t count = 0;
};
constexpr auto json_shape(std::type_identity<NewThing>) {
  return json::record<NewThing>("NewThing", json::field("name", &NewThing::name), json::field("note", &NewThing::note),
                                json::field("count", &NewThing::count));
}

class RecordingObserver final : public ConnectivityObserver {
 public:
  void on_success() override {
    std::lock_guard lock(mutex_);
    reports_.emplace_back("success");
  }
  void on_failure(std::string_view detail) override {
    std::lock_guard lock(mutex_);
    reports_.push_back("failure: " + std::string(detail));
  }
  // The reports so far, then forgets them.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(reports_, {});
  }

 private:
  std::mutex mutex_;  // reports arrive from runtime workers
  std::vector<std::string> reports_;
};

class CloudTest : public ::testing::Test {
 protected:
  ApiClient make_client(ApiClientOptions options = {}, std::string base_url = {}) {
    options.base_url = base_url.empty() ? cloud.base_url() : std::move(base_url);
    options.agent_version = "0.1.44153";
    std::expected<ApiClient, PlatformError> made = ApiClient::create(runtime, std::move(options));
    EXPECT_TRUE(made.has_value());
    made->set_connectivity_observer(observer);
    return *made;
  }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return block_on(runtime, std::move(work));
  }

  // The one event logged with `key`; fails the test when there is not exactly one.
  log::CapturedEvent logged(std::string_view key) {
    std::vector<log::CapturedEvent> events = capture.sink().events_with_key(key);
    EXPECT_EQ(events.size(), 1u) << key;
    return events.empty() ? log::CapturedEvent{} : events.front();
  }

  async::Runtime runtime{{.worker_threads = 2, .blocking_threads = 4}};
  qv::testing::FakeCloud cloud;
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
  ApiClient client = make_client();
  log::ScopedCapture capture;
};

// A numeric log field, whichever integer type it was logged with.
inline std::optional<std::uint64_t> number_field(const log::CapturedEvent& event, std::string_view name) {
  const std::optional<log::FieldValue> value = event.field(name);
  if (!value) return std::nullopt;
  if (const auto* unsigned_value = std::get_if<std::uint64_t>(&*value)) return *unsigned_value;
  if (const auto* signed_value = std::get_if<std::int64_t>(&*value)) return static_cast<std::uint64_t>(*signed_value);
  return std::nullopt;
}

}  // namespace qv::app::platform::http::testing
