// Tests of the small diagnostics commands: open the logs folder, report a UI panic.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/commands/open_logs_dir.hpp"
#include "diagnostics/commands/report_ui_panic.hpp"
#include "diagnostics/fake/fake_shell_ports.hpp"
#include "qv/json/json.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::diagnostics {
namespace commands_test {
namespace {

// Calls the two small commands directly with a fake opener and checks their answer, the opener's
// record and the captured log events. Opening the logs folder appends "logs" to the application
// folder and passes it on without creating anything. A UI panic is cut to fixed lengths and logged
// as an error.
TEST(OpenLogsDir, OpensTheLogsFolderWithoutCreatingIt) {
  FakeFileOpener opener;
  const auto answer = diagnostics_open_logs_dir("/tmp/qv-app-missing", opener);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(opener.opened, std::vector<std::filesystem::path>{"/tmp/qv-app-missing/logs"});
  EXPECT_FALSE(std::filesystem::exists("/tmp/qv-app-missing"));
}

TEST(OpenLogsDir, AFailingOpenerIsLoggedAndTheErrorSaysWhyAndWhereTheLogsAre) {
  FakeFileOpener opener;
  opener.failure = "Failed to find default application for content type ‘inode/directory’";
  log::ScopedCapture capture;
  const auto answer = diagnostics_open_logs_dir("/tmp/app", opener);
  ASSERT_FALSE(answer.has_value());
  // Compared as whole text because the UI depends on each key: `param` tells the user where the
  // logs are, and `i18n_key` selects the message.
  EXPECT_EQ(json::to_text(json::to_value(answer.error()).value()),
            R"({"code":"COMMON_INTERNAL","fields":[{"field":"path","param":"/tmp/app/logs","rule":"open_failed"}],)"
            R"("i18n_key":"agent:diagnostics.open_logs_failed","retry_after_ms":null})");
  const auto warned = capture.sink().events_with_key("diagnostics.open_logs_failed");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, log::Level::Warn);
  EXPECT_EQ(warned[0].text("error"), *opener.failure);
}

TEST(ReportUiPanic, LogsTheFirstCharactersWithoutCuttingOneInHalf) {
  std::string message;
  // Each pair takes three bytes, so 2000 characters are 1000 pairs or 3000 bytes. A cut at byte
  // 2000 would fall after 666 pairs, an "a" and the first byte of "ñ", splitting that letter.
  for (int i = 0; i < 2500; ++i) message += "añ";  // 5000 characters, multi-byte ones among them
  const std::string location(400, 'l');
  log::ScopedCapture capture;
  const auto answer = diagnostics_report_ui_panic({message, location});
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->is_null());
  const auto events = capture.sink().events_with_key("ui.panic");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Error);
  const std::string detail = events[0].text("detail");
  EXPECT_EQ(text::scalar_count(detail), 2000u);
  EXPECT_TRUE(text::is_valid_utf8(detail));
  // The kept text is an unchanged prefix, with no mark added where it was cut.
  EXPECT_EQ(detail, message.substr(0, detail.size()));
  // The location has its own, shorter limit: 300 of the 400 characters remain.
  EXPECT_EQ(events[0].text("location"), std::string(300, 'l'));

  log::ScopedCapture short_capture;
  static_cast<void>(diagnostics_report_ui_panic({"boom", "app.tsx:1"}));
  EXPECT_EQ(short_capture.sink().events_with_key("ui.panic")[0].text("detail"), "boom");
}

TEST(ReportUiPanic, ArgumentsAreReadFromTheirCamelCaseKeys) {
  auto args = json::read_text<UiPanicArgs>(R"({"message": "m", "location": "l"})");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(args->message, "m");
  // Both keys are required and must be strings; a missing key and a number are rejected alike.
  EXPECT_FALSE(json::read_text<UiPanicArgs>(R"({"message": "m"})").has_value());
  EXPECT_FALSE(json::read_text<UiPanicArgs>(R"({"message": "m", "location": 3})").has_value());
}

}  // namespace
}  // namespace commands_test
}  // namespace qv::app::diagnostics
