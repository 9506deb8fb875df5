// tests/secret_service_e2e_test.cpp - the refresh token in a real Secret Service.
//
// A private D-Bus session with an unlocked gnome-keyring daemon in a temporary home
// (testing/keyring); the token is stored, replaced and removed through one store object each and
// read through new ones. Every call to the service is bounded in time. The agent's restore of a
// session from this token after a restart is tested with the real agent (app/main e2e tests).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "auth/linux/secret_service_store.hpp"
#include "qv/testing/keyring_session.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::auth::testing {
namespace secret_service_e2e_test {
namespace {

constexpr auto kCallLimit = std::chrono::seconds(10);

// Runs `call` on a thread of its own; nullopt when it has not answered within the limit.
template <class Call>
auto bounded(Call call) -> std::optional<decltype(call())> {
  auto promise = std::make_shared<std::promise<decltype(call())>>();
  auto answer = promise->get_future();
  std::thread([promise, call]() mutable { promise->set_value(call()); }).detach();
  if (answer.wait_for(kCallLimit) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

class SecretServiceE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = qv::testing::KeyringSession::start(home_.path());
    ASSERT_TRUE(started.has_value()) << started.error();
    keyring_ = std::move(*started);
    setenv("DBUS_SESSION_BUS_ADDRESS", keyring_->bus_address().c_str(), 1);
  }

  qv::testing::TempFolder home_{"qv-keyring-"};
  std::unique_ptr<qv::testing::KeyringSession> keyring_;
};

TEST_F(SecretServiceE2e, EachStoreObjectSeesWhatAnotherStoredReplacedOrRemoved) {
  auto empty = bounded([] { return SecretServiceStore().read(); });
  ASSERT_TRUE(empty.has_value()) << "the Secret Service did not answer in time";
  ASSERT_TRUE(empty->has_value()) << empty->error().display();
  EXPECT_FALSE(empty->value().has_value());

  auto stored = bounded([] { return SecretServiceStore().store("refresh-e2e-1"); });
  ASSERT_TRUE(stored.has_value());
  ASSERT_TRUE(stored->has_value()) << stored->error().display();
  auto replaced = bounded([] { return SecretServiceStore().store("refresh-e2e-2"); });
  ASSERT_TRUE(replaced.has_value() && replaced->has_value());

  auto read_back = bounded([] { return SecretServiceStore().read(); });
  ASSERT_TRUE(read_back.has_value());
  ASSERT_TRUE(read_back->has_value()) << read_back->error().display();
  EXPECT_EQ(**read_back, std::optional<std::string>("refresh-e2e-2"));

  auto removed = bounded([] { return SecretServiceStore().remove(); });
  ASSERT_TRUE(removed.has_value() && removed->has_value());
  auto removed_again = bounded([] { return SecretServiceStore().remove(); });
  ASSERT_TRUE(removed_again.has_value() && removed_again->has_value());
  auto gone = bounded([] { return SecretServiceStore().read(); });
  ASSERT_TRUE(gone.has_value() && gone->has_value());
  EXPECT_FALSE(gone->value().has_value());
}

}  // namespace
}  // namespace secret_service_e2e_test
}  // namespace qv::app::auth::testing
