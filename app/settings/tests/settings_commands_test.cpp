// tests/settings_commands_test.cpp - the settings commands over a real database and real sockets.
#include "settings/commands/settings_commands.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "fixture.hpp"
#include "qv/json/writer.hpp"

namespace qv::app::settings {
namespace settings_commands_test {
namespace {

namespace asio = boost::asio;
using async::block_on;

// Another program's listener on 127.0.0.1 at a port the system picked.
class HeldPort {
 public:
  // Port 0 lets the system choose, while any other number is bound as given. This constructor
  // opens, binds and listens in one go and throws on failure, so a test cannot go on believing it
  // holds a port it did not get.
  explicit HeldPort(std::uint16_t port = 0)
      : acceptor_(context_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port)) {}
  [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void release() { acceptor_.close(); }

 private:
  // Declared before the acceptor, which is built on it and must be destroyed first.
  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_;
};

std::uint16_t free_port() {
  HeldPort held;
  // The number is read before the release, because a closed acceptor has no local endpoint to ask.
  const std::uint16_t port = held.port();
  held.release();
  return port;
}

class SettingsCommandsTest : public testing::SettingsFixture {
 protected:
  // Takes 64 bits as the command does, so values like -5 or 65536 arrive whole and are not wrapped
  // into a valid port on the way.
  std::expected<json::Value, platform::CommandError> set_port(std::int64_t port) {
    return block_on(runtime_, settings_set_local_api_port({.port = port}, *service_));
  }
  // Counts the events since the fixture was built, so tests compare totals and not differences.
  std::size_t changed_events() const { return sink_->named("settings:changed").size(); }
};

TEST_F(SettingsCommandsTest, GetAnswersTheDefaultsInDeclaredOrderAndTheLoginItem) {
  auto view = block_on(runtime_, settings_get(*service_));
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(json::to_text(json::write(*view)), R"({"local_api_port":17920,"autostart":false})");

  autostart_->enabled = true;
  view = block_on(runtime_, settings_get(*service_));
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(view->autostart);

  // The fake still says enabled, so the false expected below shows that a login item that cannot
  // be read is answered as off, without failing the whole view.
  autostart_->failure = platform::PlatformError::io("sin escritorio");
  view = block_on(runtime_, settings_get(*service_));
  ASSERT_TRUE(view.has_value());
  EXPECT_FALSE(view->autostart);
}

// Runs one change that succeeds and one that fails. The event count stays at 1 after the second,
// which shows that the failure emitted nothing.
TEST_F(SettingsCommandsTest, AutostartChangesEmitOnlyOnSuccess) {
  auto changed = settings_set_autostart({.enabled = true}, *service_);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(*changed, json::Value(nullptr));
  EXPECT_TRUE(autostart_->enabled);
  ASSERT_EQ(changed_events(), 1U);
  EXPECT_EQ(sink_->named("settings:changed")[0].payload, json::Value::parse(R"({"autostart":true})"));
  // The flag belongs to the login item alone, so no row may appear in the table.
  EXPECT_FALSE(row("autostart").has_value());

  autostart_->failure = platform::PlatformError::io("sin escritorio");
  auto failed = settings_set_autostart({.enabled = false}, *service_);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "COMMON_INTERNAL");
  EXPECT_EQ(changed_events(), 1U);
}

TEST_F(SettingsCommandsTest, PortsOutsideTheRangeChangeNothing) {
  // 1023 and 65536 lie one step outside each end of the range; -5 and 0 cover a negative number
  // and the value that would let the system choose.
  for (const std::int64_t port : {std::int64_t{1023}, std::int64_t{65536}, std::int64_t{-5}, std::int64_t{0}}) {
    auto answer = set_port(port);
    ASSERT_FALSE(answer.has_value()) << port;
    EXPECT_EQ(answer.error(), platform::CommandError::with_key("LOCAL_PORT_RANGE", "agent:local_api.port.range"));
  }
  // Goes past the command to the service, which must refuse 80 by its own check.
  auto direct = block_on(runtime_, service_->set_local_api_port(80));
  EXPECT_EQ(direct, std::unexpected(SettingsError::out_of_range()));
  EXPECT_FALSE(row(kLocalApiPortKey).has_value());
  EXPECT_EQ(changed_events(), 0U);
}

TEST_F(SettingsCommandsTest, AFreePortIsStoredTheProblemClearedAndTheChangeEmitted) {
  // Raised beforehand so that the success below has something to clear.
  problems_->raise(problems::ProblemKind::LocalPortInUse, "17920");
  const std::uint16_t port = free_port();
  auto answer = set_port(port);
  ASSERT_TRUE(answer.has_value()) << answer.error().code;
  EXPECT_EQ(row(kLocalApiPortKey), std::make_pair(std::to_string(port), now_ms_.load()));
  EXPECT_FALSE(port_problem_raised());
  ASSERT_EQ(changed_events(), 1U);
  EXPECT_EQ(sink_->named("settings:changed")[0].payload, json::Value({{"local_api_port", port}}));
  // With no row the port in force is 17920, so a different port goes through the bind test and the
  // listener is left alone.
  EXPECT_EQ(listener_->restarts, 0);
}

TEST_F(SettingsCommandsTest, APortHeldByAnotherProgramRaisesTheProblemAndStoresNothing) {
  // Held until the end of the test, so the bind test inside the call meets a live listener.
  HeldPort held;
  auto answer = set_port(held.port());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), platform::CommandError::with_key("LOCAL_PORT_IN_USE", "agent:local_api.port.in_use"));
  EXPECT_EQ(port_problem_detail(), std::to_string(held.port()));
  EXPECT_FALSE(row(kLocalApiPortKey).has_value());
  EXPECT_EQ(changed_events(), 0U);
}

TEST_F(SettingsCommandsTest, ThePortInForceIsReopenedAndItsOutcomeReported) {
  const std::uint16_t port = free_port();
  // Storing the port directly makes it the one in force without going through the check, and
  // stamps the row with time 1.
  store_raw(kLocalApiPortKey, std::to_string(port));
  {
    // Another program took the port the local API held: the restart fails and that is the answer.
    HeldPort other(port);
    auto answer = set_port(port);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "LOCAL_PORT_IN_USE");
    EXPECT_EQ(port_problem_detail(), std::to_string(port));
    // A write time still at 1 proves the row was not rewritten, which the equal port text alone
    // could not show.
    EXPECT_EQ(row(kLocalApiPortKey), std::make_pair(std::to_string(port), std::int64_t{1}));
    EXPECT_EQ(changed_events(), 0U);
  }
  // The inner scope has closed the other listener, so the same request can now succeed, and the
  // moved clock dates its write.
  now_ms_ += 1000;
  auto answer = set_port(port);
  ASSERT_TRUE(answer.has_value()) << answer.error().code;
  // Both calls count, the refused one and the successful one, since each asked for the port in
  // force.
  EXPECT_EQ(listener_->restarts, 2);
  EXPECT_EQ(row(kLocalApiPortKey), std::make_pair(std::to_string(port), now_ms_.load()));
  EXPECT_FALSE(port_problem_raised());
  EXPECT_EQ(changed_events(), 1U);
}

TEST_F(SettingsCommandsTest, AFailedWriteIsInternalAndLeavesTheProblemAsItWas) {
  problems_->raise(problems::ProblemKind::LocalPortInUse, "17920");
  // With the database closed the change cannot be stored. The service returns before its clear and
  // its emit, so the problem raised above keeps its detail, "17920".
  database_->close();
  auto answer = set_port(free_port());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), platform::CommandError::from_code("COMMON_INTERNAL"));
  EXPECT_EQ(port_problem_detail(), "17920");
  EXPECT_EQ(changed_events(), 0U);
}

}  // namespace
}  // namespace settings_commands_test
}  // namespace qv::app::settings
