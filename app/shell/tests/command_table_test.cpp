// Tests of the command table: grouped exact lookup, sync and async answers, argument decoding.
#include "shell/command_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qv/async/runtime.hpp"
#include "qv/json/json.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::shell {
namespace command_table_test {
namespace {

// Binds a handful of handlers in a CommandTable and checks how calls are matched, decoded and
// answered. Calls makes each CommandCall with a callback that first notes the answer's arrival and
// then fulfils a promise, so a test can wait for one call by its index and also read the overall
// order. Sync commands answer inside dispatch, while the async login answers from a task on the
// runtime, which is why the callback has to cope with other threads.
struct Answer {
  bool ok = false;
  std::string json;
};

// Collects the answers of the calls it makes, in arrival order.
class Calls {
 public:
  // The call's index for wait() is the number of make() calls before it, and a call that is never
  // answered uses up an index too.
  qv::shell::CommandCall make(std::string name, std::string args = "{}") {
    // Shared so that the promise lives on in the callback after this function has returned.
    auto promise = std::make_shared<std::promise<Answer>>();
    futures_.push_back(promise->get_future());
    return qv::shell::CommandCall(std::move(name), std::move(args), "main", [this, promise](bool ok, std::string json) {
      {
        // The callback may run on a runtime worker while the test thread reads the order.
        std::lock_guard lock(mutex_);
        // Copied, because the text is moved into the answer below. It is noted before the promise
        // is set, so whoever has waited for this answer also finds it in the order.
        order_.push_back(json);
      }
      promise->set_value(Answer{ok, std::move(json)});
    });
  }
  // Blocks until the answer arrives. A future gives its value once, so each index can be waited
  // for a single time.
  Answer wait(std::size_t index) { return futures_.at(index).get(); }
  // Returns a copy made under the lock, so the caller can read it while more answers arrive.
  std::vector<std::string> order() {
    std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  std::vector<std::future<Answer>> futures_;
  std::mutex mutex_;
  std::vector<std::string> order_;
};

// The code is optional: a login without it is accepted, while one without an email is rejected.
struct LoginArgs {
  std::string email;
  std::string password;
  std::optional<std::string> code;
};

// The type_identity parameter selects the overload by type alone, so no LoginArgs object is needed
// to describe its fields. These names are the ones quoted in the rejection messages.
constexpr auto json_shape(std::type_identity<LoginArgs>) {
  return json::record<LoginArgs>("LoginArgs", json::field("email", &LoginArgs::email),
                                 json::field("password", &LoginArgs::password), json::field("code", &LoginArgs::code));
}

struct Echo {
  std::string email;
  int length = 0;
};

// The order of the fields here is the order of the keys in the answer: email, then length.
constexpr auto json_shape(std::type_identity<Echo>) {
  return json::record<Echo>("Echo", json::field("email", &Echo::email), json::field("length", &Echo::length));
}

class CommandTableTest : public ::testing::Test {
 protected:
  CommandTableTest() : table_(runtime_) {
    // The handlers cover a one-word group, a group name with an underscore in it (live_profiles),
    // an async command, an error result and a thrown exception.
    EXPECT_TRUE(table_.add_sync("voice_say", sync_command([] {
                                  return std::expected<json::Value, platform::CommandError>(json::Value("said"));
                                })));
    EXPECT_TRUE(table_.add_sync("live_profiles_get", sync_command([] {
                                  return std::expected<json::Value, platform::CommandError>(json::Value("profile"));
                                })));
    // The handler captures the fixture, so the counter and the other members it reaches must
    // outlive the runtime's tasks.
    EXPECT_TRUE(table_.add_async("auth_login", async_command_with<LoginArgs>([this](LoginArgs args) {
                                   return login(std::move(args));
                                 })));
    EXPECT_TRUE(table_.add_sync("app_fail", sync_command([] {
                                  return std::expected<json::Value, platform::CommandError>(
                                      std::unexpected(platform::CommandError::from_code("COMMON_VALIDATION_FAILED")));
                                })));
    EXPECT_TRUE(table_.add_sync("app_throw", sync_command([]() -> std::expected<json::Value, platform::CommandError> {
                                  throw std::runtime_error("boom");
                                })));
  }

  // Takes the arguments by value, so the coroutine frame owns them when it runs after dispatch has
  // returned.
  boost::asio::awaitable<std::expected<Echo, platform::CommandError>> login(LoginArgs args) {
    // Counted first, so a body that had merely begun would already show in the counter.
    ++login_runs_;
    const std::string email = args.email;
    co_return Echo{email, static_cast<int>(args.password.size())};
  }

  // Declared before the runtime, so that tasks still running at the end answer into live objects.
  Calls calls_;
  // Atomic because workers increment it while the test thread reads it.
  std::atomic<int> login_runs_{0};
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
  // Built on the runtime and declared after it, so it is destroyed first.
  CommandTable table_;
};

TEST_F(CommandTableTest, NamesAreFoundOnlyWholeAndInTheirGroup) {
  // The false cases are near misses: a longer name, another case, a bare group prefix, a trailing
  // space, the empty name, and a known name placed behind another group's prefix.
  const std::vector<std::pair<std::string, bool>> names = {
      {"voice_say", true},        {"voice_sayx", false}, {"Voice_say", false}, {"voice_", false},
      {"live_profiles_get", true}, {"live_profiles_", false}, {"live_profiles_voice_say", false},
      {"auth_login", true},        {"auth_login ", false}, {"", false},
  };
  for (const auto& [name, found] : names) {
    // These calls are not waited for, since the unknown ones get no answer and waiting would
    // block.
    qv::shell::CommandCall call = calls_.make(name);
    EXPECT_EQ(table_.dispatch(call), found) << name;
    // For auth_login this must hold as soon as dispatch returns, without waiting for its task.
    EXPECT_EQ(call.answered(), found) << "an unknown name leaves the call to the shell: " << name;
  }
  EXPECT_FALSE(table_.add_sync("voice_say", sync_command([] {
                                 return std::expected<json::Value, platform::CommandError>(json::Value());
                               })))
      << "a name is never bound twice";
  EXPECT_TRUE(table_.is_sync("voice_say"));
  EXPECT_FALSE(table_.is_sync("auth_login"));
}

TEST_F(CommandTableTest, SyncAnswersBeforeDispatchReturnsAndErrorsAreCommandErrors) {
  qv::shell::CommandCall say = calls_.make("voice_say");
  ASSERT_TRUE(table_.dispatch(say));
  // Checked before wait(), which would block and so hide an answer that came late.
  EXPECT_TRUE(say.answered());
  // The answer is JSON text, so a string result keeps its quotes.
  EXPECT_EQ(calls_.wait(0).json, "\"said\"");

  qv::shell::CommandCall fail = calls_.make("app_fail");
  ASSERT_TRUE(table_.dispatch(fail));
  // Index 1, because this is the second call made by this test.
  const Answer failed = calls_.wait(1);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(json::read_text<json::Value>(failed.json).value()["code"], "COMMON_VALIDATION_FAILED");

  qv::shell::CommandCall thrown = calls_.make("app_throw");
  ASSERT_TRUE(table_.dispatch(thrown));
  // An exception from the handler does not leave dispatch; it becomes an error answer with a
  // general code.
  EXPECT_EQ(json::read_text<json::Value>(calls_.wait(2).json).value()["code"], "COMMON_INTERNAL");
}

TEST_F(CommandTableTest, AsyncAnswersFromItsTaskInDeclaredKeyOrder) {
  qv::shell::CommandCall login = calls_.make("auth_login", R"({"email":"a@b.c","password":"secret"})");
  ASSERT_TRUE(table_.dispatch(login));
  const Answer answer = calls_.wait(0);
  EXPECT_TRUE(answer.ok);
  // The password "secret" has six characters, hence the length 6.
  EXPECT_EQ(answer.json, R"({"email":"a@b.c","length":6})");
}

TEST_F(CommandTableTest, UndecodableArgumentsAreRejectedAndTheBodyNeverRuns) {
  // Each case pairs the raw arguments with the start of the expected message. A missing or
  // mistyped field is named in it; an array such as [1,2] has no field to name, so the message
  // says args.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"password":"x"})", "invalid args `email` for command `auth_login`: missing field `email`"},
      {R"({"email":7,"password":"x"})", "invalid args `email` for command `auth_login`: invalid type"},
      {R"({"email":"a","password":"x","code":false})", "invalid args `code` for command `auth_login`: invalid type"},
      {R"([1,2])", "invalid args `args` for command `auth_login`"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    qv::shell::CommandCall call = calls_.make("auth_login", cases[i].first);
    // Dispatch still returns true: the command exists, and the rejection is its answer.
    ASSERT_TRUE(table_.dispatch(call));
    const Answer answer = calls_.wait(i);
    EXPECT_FALSE(answer.ok);
    const json::Value rejection = json::read_text<json::Value>(answer.json).value();
    EXPECT_EQ(rejection["code"], "SHELL_INVALID_ARGS");
    // Only the beginning is compared, since further detail may follow it.
    EXPECT_TRUE(rejection["message"].get<std::string>().starts_with(cases[i].second))
        << rejection["message"].get<std::string>();
  }
  // Read after all four answers have arrived, so no call is still waiting to be decoded.
  EXPECT_EQ(login_runs_.load(), 0);
}

TEST_F(CommandTableTest, ASyncCommandAnswersBeforeAnAsyncOneStartedAfterIt) {
  // Made first but dispatched second, so login has index 0 and voice_say index 1.
  qv::shell::CommandCall login = calls_.make("auth_login", R"({"email":"a","password":"b"})");
  qv::shell::CommandCall say = calls_.make("voice_say");
  // The runtime's workers may pick the async task up at once; the sync answer is given inside
  // dispatch, so it can only be second when the async one finished first.
  ASSERT_TRUE(table_.dispatch(say));
  ASSERT_TRUE(table_.dispatch(login));
  static_cast<void>(calls_.wait(1));
  // The sync answer was recorded before the login was even started, so it comes first however fast
  // the worker is.
  EXPECT_EQ(calls_.order().front(), "\"said\"");
}

}  // namespace
}  // namespace command_table_test
}  // namespace qv::app::shell
