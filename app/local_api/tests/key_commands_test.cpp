// Tests of the key commands when the key cache fails: the failure is logged and answered as an
// internal error with empty details.
#include <gtest/gtest.h>

#include "local_api/key_commands.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::local_api {
namespace key_commands_test {
namespace {

namespace la = qv::local_api;

// A key cache whose database is gone: every call fails with the same text.
class BrokenStore final : public la::KeyResolutionStore {
 public:
  std::expected<std::optional<la::Resolution>, std::string> get(const std::string&) override { return fail(); }
  std::expected<void, std::string> put(const std::string&, const la::Resolution&) override { return fail(); }
  std::expected<bool, std::string> remove(const std::string&) override { return fail(); }
  std::expected<std::vector<std::pair<std::string, la::Resolution>>, std::string> list() override { return fail(); }

 private:
  static std::unexpected<std::string> fail() { return std::unexpected<std::string>("disk I/O error"); }
};

TEST(KeyCommands, AFailingKeyCacheIsLoggedAndAnsweredAsAnInternalError) {
  async::Runtime runtime;
  BrokenStore store;
  log::ScopedCapture capture;

  auto listed = async::block_on(runtime, local_api_keys(store, runtime));
  auto forgotten = async::block_on(runtime, local_api_forget_key(store, runtime, std::string(64, 'b')));

  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(json::to_text(error_json(listed.error())), R"({"code":"COMMON_INTERNAL","details":{}})");
  ASSERT_FALSE(forgotten.has_value());
  EXPECT_EQ(json::to_text(error_json(forgotten.error())), R"({"code":"COMMON_INTERNAL","details":{}})");
  for (const char* key : {"local_api.key_cache.list_failed", "local_api.key_cache.delete_failed"}) {
    const auto events = capture.sink().events_with_key(key);
    ASSERT_EQ(events.size(), 1U) << key;
    EXPECT_EQ(events[0].level, log::Level::Warn) << key;
    EXPECT_EQ(events[0].text("error"), "disk I/O error") << key;
  }
}

}  // namespace
}  // namespace key_commands_test
}  // namespace qv::app::local_api
