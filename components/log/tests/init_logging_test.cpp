// Tests of the once-per-process installation: the first sink receives the process's events, a
// second setup fails and changes nothing. This is the only test of the executable that installs the
// process default, so it holds for the rest of the run.
#include "qv/log/init_logging.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace qv::log {
namespace init_logging_test {
namespace {

namespace fs = std::filesystem;

constexpr Target kLog{"tests.init"};

std::string all_log_text(const fs::path& folder) {
  std::string text;
  if (!fs::exists(folder)) return text;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    text += content.str();
  }
  return text;
}

TEST(InitLogging, ASecondSetupFailsAndLeavesTheFirstSinkInPlace) {
  std::random_device seed;
  const fs::path root = fs::temp_directory_path() / ("qv-log-init-" + std::to_string(seed()) + std::to_string(seed()));
  const fs::path first_folder = root / "first" / "logs";
  const fs::path second_folder = root / "second" / "logs";
  {
    std::expected<LogGuard, Error> first = init_logging(first_folder);
    ASSERT_TRUE(first.has_value()) << first.error().message();

    const std::expected<LogGuard, Error> second = init_logging(second_folder);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().code, Code::AlreadyInstalled);
    EXPECT_EQ(second.error().detail, "a global default trace dispatcher has already been set");
    EXPECT_EQ(code_name(second.error().code), "LOG_ALREADY_INSTALLED");

    kLog.info("tests.after_second_init", {{"token", "abc"}});
    kLog.debug("tests.debug_is_filtered");
  }  // the first guard flushes here

  const std::string first_text = all_log_text(first_folder);
  EXPECT_NE(first_text.find(R"("msg":"tests.after_second_init","target":"tests.init","token":"[redacted]")"),
            std::string::npos)
      << first_text;
  EXPECT_EQ(first_text.find("tests.debug_is_filtered"), std::string::npos);
  EXPECT_EQ(all_log_text(second_folder).find("tests.after_second_init"), std::string::npos);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace init_logging_test
}  // namespace qv::log
