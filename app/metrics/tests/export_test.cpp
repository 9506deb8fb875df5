// Tests of the CSV export over real sockets: the dialog it opens, the request it sends, and that
// a failed or cut-off download never leaves a file behind nor touches an older destination.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "metrics/commands/export_commands.hpp"
#include "metrics_fixture.hpp"

namespace qv::app::metrics::testing {
namespace export_test {
namespace {

namespace fs = std::filesystem;
using auth::testing::error_body;
using auth::testing::jwt_with_payload;
using auth::testing::SessionBody;

const std::string kBom = "\xEF\xBB\xBF";
// 32 bytes in all: 3 for the mark, 17 for the header line, 7 and 5 for the two rows. The size
// matters to the cut-off case below, which sends half of it.
const std::string kCsv = kBom + "live_id,diamonds\nl1,120\nl2,7\n";
// Routes are scripted by path alone, while a recorded request's target also carries the query.
const std::string kUserRoute = "/v1/metrics/export.csv";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

class ExportTest : public MetricsFixture {
 protected:
  // The request the dialog was opened with, and the path it answers.
  std::vector<SaveDialogRequest> dialogs;
  // Empty stands for a dismissed dialog. It is read each time the dialog is opened, so a test can
  // change it between two exports.
  std::optional<fs::path> answer;
  // Handed to the dialog as its start folder; nothing is written there, since the answers the
  // tests give lie in the temporary folder.
  std::optional<fs::path> downloads = fs::path("/home/ana/Descargas");
  qv::testing::TempFolder out{"qv-export-"};

  // Builds the dependencies of one export. The lambdas hold this fixture by pointer and the
  // runtime and clock are passed by address, so the context must not outlive the fixture.
  ExportContext context(std::int64_t timeout_ms = kExportTimeoutMs) {
    return ExportContext{
        .service = service(),
        .dialog = [this](SaveDialogRequest request) -> boost::asio::awaitable<std::optional<fs::path>> {
          // The request is recorded before the answer is given, so a dismissed dialog counts as
          // opened too.
          dialogs.push_back(std::move(request));
          co_return answer;
        },
        .downloads_dir = [this] { return downloads; },
        .local_time =
            [] {
              // A fixed local time keeps proposed names predictable. Years count from 1900 and
              // months from 0, so these fields mean 3 March 2025, 09:05:02, and give
              // "20250303-090502" in the name.
              std::tm local{};
              local.tm_year = 2025 - 1900;
              local.tm_mon = 2;
              local.tm_mday = 3;
              local.tm_hour = 9;
              local.tm_min = 5;
              local.tm_sec = 2;
              return local;
            },
        .runtime = &runtime,
        .clock = &clock,
        .timeout_ms = timeout_ms,
    };
  }

  // A user export carries no live id. The short time limit is passed only by the case that stalls
  // inside the body.
  std::expected<ExportOutcome, platform::CommandError> export_user(std::int64_t timeout_ms = kExportTimeoutMs) {
    return run(metrics_export_csv({{"user", "lives", std::nullopt}}, context(timeout_ms)));
  }

  // Every name in the output folder.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ExportTest, SavesTheBodyWhereTheDialogSays) {
  answer = out / "informe";  // no extension is added
  // The body pauses after its first byte, inside the byte order mark, so the export must accept a
  // mark that does not arrive in one piece.
  cloud.on("GET", kUserRoute).reply(200, kCsv).header("Content-Type", "text/csv").stall_after(1, 20);
  EXPECT_EQ(outcome(export_user()),
            R"({"status":"saved","file_name":"informe","bytes":)" + std::to_string(kCsv.size()) + "}");
  EXPECT_EQ(read_file(out / "informe"), kCsv);
  EXPECT_EQ(files(), std::vector<std::string>{"informe"});

  const qv::testing::RecordedRequest request = cloud.requests().back();
  EXPECT_EQ(request.target, "/v1/metrics/export.csv?dataset=lives");
  EXPECT_EQ(request.header("Accept"), "text/csv");
  EXPECT_TRUE(request.header("Authorization").has_value());

  // Stops the test here if no dialog was opened, because the lines below index the first one.
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Guardar el CSV de métricas");
  EXPECT_EQ(dialogs[0].filter_name, "Archivo CSV");
  EXPECT_EQ(dialogs[0].extension, "csv");
  EXPECT_EQ(dialogs[0].default_name, "quorvane-lives-20250303-090502.csv");
  EXPECT_EQ(dialogs[0].start_folder, downloads);

  const auto saved = capture.sink().events_with_key("metrics.export.saved");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].text("dataset"), "lives");
  EXPECT_EQ(saved[0].field("bytes"), log::FieldValue(static_cast<std::uint64_t>(kCsv.size())));
}

TEST_F(ExportTest, TargetsNameThePathAndTheProposedFile) {
  const std::string id(kLiveId);
  // One wildcard serves both the user path and the per-live paths. The body is the mark alone, the
  // shortest content that can be saved, hence the 3 bytes in each outcome.
  cloud.on("GET", "/v1/metrics/*").reply(200, kBom);
  answer = out / "x.csv";
  struct Case {
    ExportRequest request;
    std::string target;
    std::string name;
  };
  // The first case shows that a user export ignores the live id: an invalid one neither fails the
  // request nor appears in the target or the name. For a live, the id goes into the path and into
  // the proposed name.
  const std::vector<Case> cases = {
      {{"user", "games", "not-an-id"}, "/v1/metrics/export.csv?dataset=games", "quorvane-games-20250303-090502.csv"},
      {{"live", "minutes", id},
       "/v1/metrics/lives/" + id + "/export.csv?dataset=minutes",
       "quorvane-live-" + id + "-minutes-20250303-090502.csv"},
      {{"live", "top_gifters", id},
       "/v1/metrics/lives/" + id + "/export.csv?dataset=top_gifters",
       "quorvane-live-" + id + "-top_gifters-20250303-090502.csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(run(metrics_export_csv({c.request}, context()))),
              R"({"status":"saved","file_name":"x.csv","bytes":3})");
    EXPECT_EQ(cloud.requests().back().target, c.target);
    EXPECT_EQ(dialogs.back().default_name, c.name);
  }

  // Month and time fields stay zero, which means January and 00:00:00; the name must still pad
  // them, giving "20260101-000000".
  std::tm midnight{};
  midnight.tm_year = 2026 - 1900;
  midnight.tm_mday = 1;
  const auto lives = metrics_analytics::ExportTarget::from_request("user", "lives", std::nullopt);
  EXPECT_EQ(export_file_name(*lives, midnight), "quorvane-lives-20260101-000000.csv");
}

TEST_F(ExportTest, RejectedRequestOrDismissedDialogDoesNothing) {
  // In turn: an unknown scope, a dataset that a single live does not offer, and a live export
  // without an id. Validation comes before the dialog, so none of them opens one.
  for (const ExportRequest& request : std::vector<ExportRequest>{{"lives", "lives", std::nullopt},
                                                                 {"live", "lives", std::string(kLiveId)},
                                                                 {"live", "minutes", std::nullopt}}) {
    EXPECT_EQ(outcome(run(metrics_export_csv({request}, context()))), "error COMMON_VALIDATION_FAILED");
  }
  EXPECT_TRUE(dialogs.empty());

  answer.reset();
  EXPECT_EQ(outcome(export_user()), R"({"status":"cancelled"})");
  // A relative path counts as a dismissal, not as an error, and nothing is written relative to the
  // working folder.
  answer = fs::path("relative.csv");
  EXPECT_EQ(outcome(export_user()), R"({"status":"cancelled"})");
  // Only the two exports with a valid request reached the dialog. No request was sent for either,
  // because the download starts after the dialog has given a usable path.
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(cloud.requests().empty());
  for (const log::CapturedEvent& event : capture.sink().events()) EXPECT_NE(event.target, "metrics") << event.key;
}

TEST_F(ExportTest, NoDownloadsFolderOpensTheDialogWithoutOne) {
  // A missing downloads folder is logged but does not stop the export: the dialog still opens,
  // with no start folder. The answer is cleared too, so the test ends at the dialog.
  downloads.reset();
  answer.reset();
  EXPECT_EQ(outcome(export_user()), R"({"status":"cancelled"})");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].start_folder, std::nullopt);
  EXPECT_EQ(capture.sink().count("metrics.export.no_downloads_dir"), 1u);
}

TEST_F(ExportTest, FailedDownloadsLeaveTheOlderFileAndNoTemporary) {
  struct Case {
    std::string name;
    std::function<void(qv::testing::Route&)> script;
    std::string expected;
    // Kept last with a default, so the cases that do not depend on time can leave it out.
    std::int64_t timeout_ms = kExportTimeoutMs;
  };
  // The cut sends 16 of the 32 bytes, the whole mark and part of the header, so the failure comes
  // from the missing rest and not from the mark check. The stalled body also gets past the mark,
  // then outlasts its limit of 300. The 206 carries a complete, valid body and is refused for its
  // status alone.
  const std::vector<Case> cases = {
      {"no byte order mark", [](qv::testing::Route& r) { r.reply(200, "live_id,diamonds\n"); },
       "error EXPORT_INCOMPLETE"},
      {"empty 200", [](qv::testing::Route& r) { r.reply(200, ""); }, "error EXPORT_INCOMPLETE"},
      {"cut in half", [](qv::testing::Route& r) { r.reply(200, kCsv).cut_after(kCsv.size() / 2); },
       "error EXPORT_INCOMPLETE"},
      {"time limit inside the body", [](qv::testing::Route& r) { r.reply(200, kCsv).stall_after(5, 2'000); },
       "error EXPORT_INCOMPLETE", 300},
      {"204", [](qv::testing::Route& r) { r.reply(204); }, "error COMMON_INTERNAL"},
      {"206", [](qv::testing::Route& r) { r.reply(206, kCsv); }, "error COMMON_INTERNAL"},
      {"catalogued error", [](qv::testing::Route& r) { r.reply(404, error_body("METRICS_LIVE_NOT_FOUND")); },
       "error METRICS_LIVE_NOT_FOUND"},
      {"expired twice", [](qv::testing::Route& r) { r.reply(401, error_body("AUTH_TOKEN_EXPIRED")); },
       "error AUTH_TOKEN_EXPIRED"},
  };
  SessionBody renewed;
  // Needed by the last case: the renewal itself succeeds, and the retry then meets the same
  // expired answer.
  cloud.on("POST", "/v1/auth/refresh").reply(200, renewed.json());
  const fs::path destination = out / "metrics.csv";
  answer = destination;
  for (const Case& c : cases) {
    // Each case starts from known content, so a change made by one cannot be hidden or blamed on
    // the next.
    std::ofstream(destination, std::ios::binary) << "older";
    clock.advance(10'000);
    auto route = cloud.on("GET", kUserRoute);
    c.script(route);
    EXPECT_EQ(outcome(export_user(c.timeout_ms)), c.expected) << c.name;
    EXPECT_EQ(read_file(destination), "older") << c.name;
    EXPECT_EQ(files(), std::vector<std::string>{"metrics.csv"}) << c.name;
    // The sink keeps the events of earlier cases, so the last one belongs to this case. Its code
    // must match the error the caller got, which the expected text carries after "error ".
    const auto failed = capture.sink().events_with_key("metrics.export.failed");
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ("error " + failed.back().text("code"), c.expected) << c.name;
  }
}

TEST_F(ExportTest, IncompleteAndWriteFailuresCarryTheirToasts) {
  cloud.on("GET", kUserRoute).reply(200, "no mark");
  answer = out / "a.csv";
  auto incomplete = export_user();
  ASSERT_FALSE(incomplete.has_value());
  // Compares the whole error, toast key included; the outcome text used in the other tests shows
  // only the code.
  EXPECT_EQ(incomplete.error(),
            platform::CommandError::with_key("EXPORT_INCOMPLETE", "metrics:export.toast.incomplete"));

  // A folder that cannot hold the file: the request is sent and answered first.
  std::ofstream(out / "plain") << "x";
  answer = out / "plain" / "a.csv";
  cloud.on("GET", kUserRoute).reply(200, kCsv);
  // The count before the call lets the check below prove that one request went out: the write
  // failure appears after the answer and causes no second download.
  const std::size_t sent = cloud.requests().size();
  auto unwritable = export_user();
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error(),
            platform::CommandError::with_key("EXPORT_WRITE_FAILED", "metrics:export.toast.write_failed"));
  EXPECT_EQ(cloud.requests().size(), sent + 1);
  // Also shows that the first export, refused for its missing mark, left no "a.csv" behind.
  EXPECT_EQ(files(), std::vector<std::string>{"plain"});
}

TEST_F(ExportTest, ExpiredTokenIsRenewedOnceAndTheSecondAnswerIsSaved) {
  SessionBody renewed;
  // A token with its own payload lets the last request be told from one sent with the token of the
  // fixture's session.
  renewed.access_token = jwt_with_payload(R"({"sid":"s-2"})");
  cloud.on("POST", "/v1/auth/refresh").reply(200, renewed.json());
  clock.advance(10'000);
  // The 401 is served once and the 200 after it, so the file can come only from the retry. The
  // error body must not end up in it.
  cloud.on("GET", kUserRoute).reply(401, error_body("AUTH_TOKEN_EXPIRED")).times(1).reply(200, kCsv);
  answer = out / "renewed.csv";
  EXPECT_EQ(outcome(export_user()),
            R"({"status":"saved","file_name":"renewed.csv","bytes":)" + std::to_string(kCsv.size()) + "}");
  EXPECT_EQ(requests_to(kUserRoute), 2u);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  EXPECT_EQ(cloud.requests().back().header("Authorization"), "Bearer " + renewed.access_token);
  EXPECT_EQ(read_file(out / "renewed.csv"), kCsv);
}

}  // namespace
}  // namespace export_test
}  // namespace qv::app::metrics::testing
