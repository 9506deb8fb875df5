// The real quorvane-agent recording an observed live and uploading it, headless, through the test
// bridge: the live's gifts (a streak), comments, likes and follows reach the ingest tables, the
// capture stop seals the final batch and the fake cloud receives it; and an agent killed with its
// Chromium while frames flow keeps every committed row, recovers the live at the next start and
// uploads it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/testing/gunzip.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/capture_steps.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace ingest_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace webcast = qv::testing::webcast;
using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Runs the real agent process against a fake cloud and a fake live site, and judges it from the
// events on its bridge, the requests the cloud recorded and the rows in its SQLite store. The
// fixture scripts the cloud's answers, the live and the environment before an agent starts, since
// the process is given that environment at its start. A test then connects a page, signs in,
// observes the room and pushes encoded frames. The second test kills the agent midway, starts
// another on the same home and compares the store with a count taken before the kill.
const fs::path kChromium = "/usr/bin/chromium";
constexpr const char* kRoom = "7350000000000000002";
// The same id as `kRoom`: messages carry it as a number, the site and the uploaded document as
// text, so the two constants change together.
constexpr std::int64_t kRoomNumber = 7350000000000000002;
constexpr milliseconds kLiveWait{60'000};
constexpr std::string_view kBatches = "/v1/ingest/batches";

const webcast::UserFields kViewer{.id = 5, .nickname = "Vi", .username = "viewer5"};

webcast::BatchMessage chat(std::int64_t id, const std::string& text) {
  return {"WebcastChatMessage",
          webcast::chat_message({.base = {.message_id = id, .room_id = kRoomNumber}, .user = kViewer, .content = text})};
}
// A frame of the Rose streak 77: `repeat` units so far.
webcast::BatchMessage rose_streak(std::int64_t id, std::int32_t repeat, bool last) {
  // `group_id` ties the frames of a streak together and `repeat_count` is its running total, not
  // an increment: frames of 1 and then 3 mean three roses, not four. At one diamond each that is
  // the count of 3 and the 3 diamonds the first test expects.
  return {"WebcastGiftMessage",
          webcast::gift_message({.base = {.message_id = id, .room_id = kRoomNumber},
                                 .gift_id = 5655,
                                 .repeat_count = repeat,
                                 .user = kViewer,
                                 .repeat_end = last ? 1 : 0,
                                 .group_id = 77,
                                 .gift = webcast::GiftFields{.id = 5655, .type = 1, .diamond_count = 1, .name = "Rose"}})};
}
webcast::BatchMessage like(std::int64_t id, std::int32_t count) {
  return {"WebcastLikeMessage", webcast::like_message({.base = {.message_id = id, .room_id = kRoomNumber},
                                                      .count = count,
                                                      .total = count,
                                                      .user = kViewer})};
}
webcast::BatchMessage follow(std::int64_t id) {
  // The first test expects a social message of value 1 back as an interaction of type "follow".
  return {"WebcastSocialMessage",
          webcast::social_message({.base = {.message_id = id, .room_id = kRoomNumber}, .user = kViewer, .value = 1})};
}

// Kills every process whose command line names `home`: the Chromium a killed agent leaves behind
// runs in a process group of its own, as do its crash handlers.
void kill_programs_of(const fs::path& home) {
  const std::string marker = home.string();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the all-digit names under /proc are processes, which also keeps `stoi` below from
    // meeting a word.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The arguments in cmdline are separated by NUL bytes; reading them into a std::string keeps
    // them all, so the search also reaches past the first one. A process that has ended meanwhile
    // reads as empty and does not match.
    std::ifstream in(entry.path() / "cmdline");
    const std::string command((std::istreambuf_iterator<char>(in)), {});
    if (command.find(marker) != std::string::npos) ::kill(std::stoi(name), SIGKILL);
  }
}

// One read-only connection to the agent's store; it sees committed transactions only.
class StoreReader {
 public:
  explicit StoreReader(const fs::path& file) {
    // SQLite usually hands out a connection even when opening fails, so it is closed here too. The
    // null left behind makes `text` answer none, and closing null in the destructor does nothing.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~StoreReader() { sqlite3_close(db_); }
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;

  // The first column of the first row as text; none without a row or a connection.
  std::optional<std::string> text(const std::string& sql) {
    if (db_ == nullptr) return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    // A table that does not exist yet fails here and reads as none, which lets the tests poll a
    // store still being set up. A failed prepare leaves no statement to finalize.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
    std::optional<std::string> out;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* value = sqlite3_column_text(statement, 0);
      // An SQL NULL becomes the text "NULL", to tell it from having no row. The value is copied
      // into the string here because SQLite's pointer dies with the statement.
      out = value == nullptr ? "NULL" : reinterpret_cast<const char*>(value);
    }
    sqlite3_finalize(statement);
    return out;
  }
  // No row, table or connection gives -1, which the polling loops read as "not yet". The column
  // must hold a number: `stoll` throws on the text "NULL".
  std::int64_t number(const std::string& sql) { return std::stoll(text(sql).value_or("-1")); }

 private:
  sqlite3* db_ = nullptr;
};

class AgentIngestE2e : public ::testing::Test {
 protected:
  AgentIngestE2e() : env_(home_.env(cloud_.base_url())) {
    env_["QV_TIKTOK_BASE_URL"] = site_.base_url();
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    cloud_.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"observer_mode":true}})");
    cloud_.on("POST", std::string(kBatches)).reply(202, R"({"status":"queued"})");
    site_.set_live("rosa", "7001", kRoom);
  }

  [[nodiscard]] fs::path store_file() const { return home_.root() / "data" / "Quorvane" / "data" / "agent.db"; }

  AgentProcess start_agent() {
    // A bridge file left by a killed agent would end the wait at once and send the page to a
    // socket nobody serves.
    fs::remove(home_.bridge_file());
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function.
    EXPECT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    return agent;
  }

  // The batch uploads the cloud received so far.
  [[nodiscard]] std::vector<qv::testing::RecordedRequest> uploads() const {
    std::vector<qv::testing::RecordedRequest> out;
    for (const auto& request : cloud_.requests()) {
      if (request.method == "POST" && request.path() == kBatches) out.push_back(request);
    }
    return out;
  }
  bool wait_for_uploads(std::size_t count) const {
    const SteadyClock::time_point end = SteadyClock::now() + kLiveWait;
    while (uploads().size() < count && SteadyClock::now() < end) {
      // Waits for one more request of any kind, then the loop counts the batches again, since a
      // request may be something else, such as a login. An upload that lands between the two
      // counts is found on the next turn, after at most this one second.
      static_cast<void>(cloud_.wait_for_requests(cloud_.requests().size() + 1, milliseconds(1'000)));
    }
    return uploads().size() >= count;
  }

  // Reads the page's events until a "sync:changed" shows an empty queue after a confirmed batch.
  static bool read_until_synced(BridgeSocket& page, PageFeed& feed) {
    return read_until(
        page, feed,
        [](const PageFeed& seen) {
          for (const json& event : seen.others) {
            if (event["event"] != "sync:changed") continue;
            const json& status = event["payload"];
            // An empty queue alone proves nothing, as it is also empty before a batch is sealed;
            // the confirmed last batch makes the difference. `is_object` comes first because
            // `lastBatch` may be null, and a null has no status to look up.
            if (status["pendingBatches"] == 0 && status["lastBatch"].is_object() &&
                status["lastBatch"]["status"] == "confirmed") {
              return true;
            }
          }
          return false;
        },
        kLiveWait);
  }

  // `env_` is initialised from `home_` and `cloud_`, so it must stay declared after both.
  qv::testing::FakeCloud cloud_;
  qv::testing::FakeLive site_;
  AgentHome home_{"qv-agent-ingest-e2e"};
  std::map<std::string, std::string> env_;
};

TEST_F(AgentIngestE2e, AnObservedLiveIsRecordedAndItsFinalBatchUploadedAtTheStop) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  // Set before the agent starts, so the live already has this comment when it is joined; it is the
  // first of the two comments expected below.
  site_.set_opening_frames({webcast::msg_frame({chat(101, "hola")})});
  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  // A fatal assertion inside a helper returns only from the helper; this wrapper stops the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
  PageFeed feed;
  ASSERT_NO_FATAL_FAILURE(start_observing(page, feed, kRoom, kLiveWait));

  // Both states of the streak travel in one frame with other messages between them, so the single
  // gift row expected later cannot rest on the two being neighbours.
  ASSERT_EQ(site_.push_frame(webcast::msg_frame({rose_streak(102, 1, false), chat(103, "qué tal"), like(104, 5),
                                                 follow(105), rose_streak(106, 3, true)})),
            1u);
  ASSERT_TRUE(read_until(
      page, feed,
      [](const PageFeed& seen) {
        // Waits for the texts and for the counter, which reach the page in separate events. Only
        // then does the empty upload list below say something about a running live.
        return seen.texts().size() == 2 && !seen.statuses.empty() && seen.statuses.back()["counters"]["comments"] == 2;
      },
      kLiveWait))
      << "the pushed events never reached the page";
  EXPECT_TRUE(uploads().empty()) << "nothing is uploaded while the live runs";

  const json stopped = page.invoke("capture_stop");
  ASSERT_TRUE(stopped["ok"].get<bool>()) << stopped.dump();
  ASSERT_TRUE(wait_for_uploads(1)) << "the final batch never reached the cloud";
  const qv::testing::RecordedRequest upload = uploads().front();
  EXPECT_EQ(upload.header("Content-Encoding"), "gzip");
  EXPECT_EQ(upload.header("Content-Type"), "application/json");
  EXPECT_TRUE(upload.header("Authorization").value_or("").starts_with("Bearer ")) << "the user's token";
  const json document = json::parse(qv::testing::gunzip(upload.body).value());
  EXPECT_EQ(document["schema_version"], "ingest/v1");
  EXPECT_EQ(document["final"], true);
  EXPECT_EQ(document["live"]["end_reason"], "user_stop");
  EXPECT_EQ(document["live"]["room_id"], kRoom);
  ASSERT_EQ(document["gifts"].size(), 1u) << document.dump();
  EXPECT_EQ(document["gifts"][0]["count"], 3) << "the streak's frames are one gift row of its total";
  EXPECT_EQ(document["gifts"][0]["streak_id"], "77");
  std::vector<std::string> comments;
  for (const json& row : document["comments"]) comments.push_back(row["text"].get<std::string>());
  EXPECT_EQ(comments, (std::vector<std::string>{"hola", "qué tal"}));
  ASSERT_EQ(document["interactions"].size(), 1u);
  EXPECT_EQ(document["interactions"][0]["type"], "follow");
  // The events may fall on both sides of a minute's turn, so the totals are summed over all minute
  // rows instead of read from one.
  std::int64_t likes = 0;
  std::int64_t counted_comments = 0;
  std::int64_t diamonds = 0;
  for (const json& minute : document["minutes"]) {
    likes += minute["likes"].get<std::int64_t>();
    counted_comments += minute["comments"].get<std::int64_t>();
    diamonds += minute["diamonds"].get<std::int64_t>();
  }
  EXPECT_EQ(likes, 5);
  EXPECT_EQ(counted_comments, 2);
  EXPECT_EQ(diamonds, 3);

  EXPECT_TRUE(read_until_synced(page, feed)) << "no \"sync:changed\" showed the confirmed batch";
  const json status = page.invoke("sync_status");
  ASSERT_TRUE(status["ok"].get<bool>()) << status.dump();
  EXPECT_EQ(status["result"]["pendingBatches"], 0);
  EXPECT_EQ(status["result"]["lastBatch"]["serverStatus"], "queued");
  // Counted again after the confirmation: the batch was not sent a second time.
  EXPECT_EQ(uploads().size(), 1u);
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

TEST_F(AgentIngestE2e, AKilledAgentKeepsItsCommittedRowsAndUploadsTheRecoveredLive) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  site_.set_opening_frames({webcast::msg_frame({chat(101, "hola")})});
  // Kept outside the block, which ends the first agent's page and store connection before the
  // second agent starts.
  std::int64_t counted = 0;
  {
    AgentProcess agent = start_agent();
    BridgeSocket page(home_.bridge_file());
    ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
    PageFeed feed;
    ASSERT_NO_FATAL_FAILURE(start_observing(page, feed, kRoom, kLiveWait));
    StoreReader store(store_file());
    std::int64_t id = 200;
    const SteadyClock::time_point end = SteadyClock::now() + kLiveWait;
    // Each turn pushes two comments under fresh ids (200 and 201, then 202 and 203) until 20 rows
    // are committed. The `capture_status` call waits for an answer, so frames are pushed no faster
    // than the agent replies.
    while (store.number("SELECT COUNT(*) FROM ingest_rows") < 20 && SteadyClock::now() < end) {
      site_.push_frame(webcast::msg_frame({chat(id, "c" + std::to_string(id)), chat(id + 1, "d" + std::to_string(id))}));
      id += 2;
      static_cast<void>(page.invoke("capture_status"));
    }
    // More frames right before the kill, so that it strikes while rows may still be uncommitted.
    for (int n = 0; n < 5; ++n, id += 2) {
      site_.push_frame(webcast::msg_frame({chat(id, "e" + std::to_string(id)), like(id + 1, 2)}));
    }
    // A lower bound: the agent may commit further rows between this count and the kill, hence the
    // "at least" in the comparison after the restart.
    counted = store.number("SELECT COUNT(*) FROM ingest_rows");
    ASSERT_GE(counted, 20) << "the recorder never wrote the comments";
    // The agent goes first; one still running could notice its Chromium's end and write to the
    // store.
    agent.kill_group();
    kill_programs_of(home_.root());
  }

  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  StoreReader store(store_file());
  EXPECT_EQ(store.text("PRAGMA integrity_check"), "ok");
  const SteadyClock::time_point end = SteadyClock::now() + kLiveWait;
  // Sealing is awaited before anybody signs in, which shows that recovery needs no session; only
  // the upload comes after the login.
  while (store.number("SELECT final_sealed FROM ingest_lives") != 1 && SteadyClock::now() < end) {
    static_cast<void>(page.invoke("capture_status"));
  }
  EXPECT_GE(store.number("SELECT COUNT(*) FROM ingest_rows"), counted) << "every committed row survived";
  EXPECT_EQ(store.text("SELECT end_reason FROM ingest_lives"), "chrome_crashed");
  // SQLite yields 1 for a true comparison: the live ends at its last event, not at the time of the
  // restart.
  EXPECT_EQ(store.number("SELECT ended_at = last_event_at FROM ingest_lives"), 1);
  EXPECT_EQ(store.number("SELECT COUNT(*) FROM ingest_batches WHERE final = 1"), 1);

  ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
  ASSERT_TRUE(wait_for_uploads(1)) << "the recovered live was never uploaded";
  bool final_uploaded = false;
  // The live may be uploaded in several batches and in this test their number is not fixed, so it
  // is enough that one of them is final.
  for (const auto& upload : uploads()) final_uploaded = final_uploaded || json::parse(qv::testing::gunzip(upload.body).value())["final"] == true;
  EXPECT_TRUE(final_uploaded);
  PageFeed feed;
  EXPECT_TRUE(read_until_synced(page, feed));

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  // Stays -1, and fails the last check, when no recovery line is found.
  std::int64_t sealed = -1;
  const std::string log = logs(home_.root());
  std::size_t begin = 0;
  while (begin < log.size()) {
    std::size_t line_end = log.find('\n', begin);
    if (line_end == std::string::npos) line_end = log.size();
    // With exceptions off, a line that is not JSON gives a discarded value, which `is_object`
    // turns away. The last matching line decides.
    const json line = json::parse(log.substr(begin, line_end - begin), nullptr, false);
    if (line.is_object() && line.value("msg", "") == "ingest.startup.recovered") sealed = line["sealed"].get<std::int64_t>();
    begin = line_end + 1;
  }
  EXPECT_GE(sealed, 1) << "the restart's recovery sealed the live";
}

}  // namespace
}  // namespace ingest_e2e_test
}  // namespace qv::app::main::e2e
