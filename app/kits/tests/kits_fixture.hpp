// tests/kits_fixture.hpp - a kit service on a real database, signed in against the fake cloud,
// which also serves real signed kit packages below "/kits/"; a recording desktop and events.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "auth/tests/signed_in_fixture.hpp"
#include "kits/commands/kits_commands.hpp"
#include "kits/services/kit_service.hpp"
#include "qv/http/transfer.hpp"
#include "qv/testing/kit_package.hpp"

namespace qv::app::kits::testing {

// Builds a KitService whose surroundings a test can script and read back. SetUp signs in, makes
// the download client and then the service, in that order, because the service takes the earlier
// objects as parts. publish() makes a signed package and scripts the game detail and the zip route
// for it, and install() then runs the command against both. The desktop, the event sink and the
// index are shared with the service, so a test reads there what a command did.
inline const std::string kWebGame = "0190f7a2-1c2b-7d3e-8f40-000000000001";
inline const std::string kFivemGame = "0190f7a2-1c2b-7d3e-8f40-000000000002";
inline const std::string kGtaGame = "0190f7a2-1c2b-7d3e-8f40-000000000003";

// Creates missing parent folders and replaces what the file held, so it serves both to lay out a
// folder and to play a user's edit.
inline void write_text(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Notes each opening before it decides on the result, so a call that is made to fail still shows
// up in the list.
class RecordingDesktop final : public KitDesktop {
 public:
  std::expected<void, std::string> open_url(std::string_view url) override {
    opened.emplace_back(url);
    if (fail) return std::unexpected(std::string("Launcher xdg-open failed with 3"));
    return {};
  }
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override {
    opened.push_back(folder.string());
    if (fail) return std::unexpected(std::string("Launcher xdg-open failed with 3"));
    return {};
  }
  boost::asio::awaitable<std::optional<std::filesystem::path>> pick_folder(std::string title) override {
    titles.push_back(std::move(title));
    co_return picked;
  }

  // Addresses and folders share this list, in the order of the calls.
  std::vector<std::string> opened;
  std::vector<std::string> titles;
  // Empty means that the user cancelled the dialog.
  std::optional<std::filesystem::path> picked;
  bool fail = false;
};

class RecordingEvents final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    const std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), payload);
  }
  // Hands over the events and empties the list under one lock, so a second call returns only what
  // was emitted since the first.
  std::vector<std::pair<std::string, json::Value>> taken() {
    const std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;  // the download's thread and the command's task both emit
  std::vector<std::pair<std::string, json::Value>> events_;
};

class KitsFixture : public auth::testing::SignedInFixture {
 protected:
  void SetUp() override {
    SignedInFixture::SetUp();
    sign_in();
    auto client = kits_core::make_download_client("Quorvane-Agent/test");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
    // service.
    ASSERT_TRUE(client) << client.error();
    client_ = std::shared_ptr<http::HandlePool>(std::move(*client));
    make_service();
  }

  // A test that changes candidates_ must call this again, since the list is handed over here.
  // port_ is read through the lambda whenever the service asks, so a change to it takes effect at
  // once.
  void make_service() {
    service_ = std::make_shared<KitService>(KitServiceParts{
        .runtime = runtime_,
        .clock = clock_,
        .database = *database_,
        .api = *api_,
        .tokens = *tokens_,
        .events = progress_,
        .desktop = desktop_,
        .index = index_,
        .download_client = client_,
        .download_policy = {.retry_delays_ms = {}, .timeout_ms = 2'000},
        .data_dir = data_dir(),
        .kits_prefix = cloud_.base_url() + "/kits/",
        .public_key = packager_.public_key_file(),
        .local_api_port = [this] { return port_; },
        .gta_candidates = candidates_,
        .fs = nullptr,
    });
  }

  std::filesystem::path data_dir() const { return folder_.path() / "data"; }
  // Only builds the path. The test creates the folder itself, which lets it also name one that
  // does not exist.
  std::filesystem::path place(std::string_view name) const { return folder_.path() / "places" / name; }

  // Builds and publishes a kit for `game`: the game detail names its release, the CDN serves it.
  qv::testing::BuiltKit publish(std::string_view game, std::string slug, std::string target, std::string version,
                                std::vector<qv::testing::KitPackageFile> files,
                                std::optional<std::string> entry = std::nullopt, std::string platform = "") {
    // The slug, version and target are copied because the file name and the release below still
    // need them; only the files are moved.
    qv::testing::KitPackageDraft draft{std::string(game), slug, "Kit", version, target, entry, std::move(files)};
    const std::string file = slug + "-" + version + ".zip";
    qv::testing::BuiltKit kit = packager_.build(draft, folder_.path() / "cdn" / file);
    // The platform belongs to the game and the target to the kit: "fivem" and "gtav" kits both go
    // with a "gta" game. A platform given by the caller wins.
    if (platform.empty()) platform = target == "web" ? "web" : "gta";
    json::Value release = {{"release_id", "r-" + version}, {"version", version},         {"target", target},
                           {"url", cloud_.base_url() + "/kits/" + file}, {"size_bytes", kit.size_bytes},
                           {"sha256", kit.sha256},        {"signature", kit.signature}, {"notes", nullptr},
                           {"published_at", nullptr}};
    // Publishing again for the same game makes the newer release the one on offer, while each
    // version's zip has a route of its own.
    cloud_.on("GET", "/v1/games/" + std::string(game))
        .reply(200, json::Value{{"id", game}, {"slug", slug}, {"platform", platform}, {"release", release}}.dump());
    cloud_.on("GET", "/kits/" + file).reply_ranged(read_bytes(kit.zip));
    return kit;
  }

  static std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Goes through the command and not straight to the service, so argument checks and error codes
  // are tested too. Without a folder the argument is absent, not an empty text.
  std::expected<json::OrderedValue, platform::CommandError> install(std::string_view game,
                                                                    std::optional<std::string> folder = std::nullopt) {
    return run(kits_install(InstallArgs{std::string(game), std::move(folder)}, *service_));
  }

  // The requests below "/kits/" since the start.
  std::vector<qv::testing::RecordedRequest> cdn_requests() const {
    // The same server plays the cloud and the CDN, so the path is what tells a zip download from
    // an API call.
    std::vector<qv::testing::RecordedRequest> out;
    for (auto& request : cloud_.requests()) {
      if (request.path().starts_with("/kits/")) out.push_back(request);
    }
    return out;
  }

  // Writes a row as it stands, for records the agent would not write.
  void insert_row(const std::vector<std::optional<std::string>>& columns) {
    // Needs nine values in the order of the column list. The vector counts from 0 and the SQL from
    // 1, so columns[6] fills ?7, files_json. An absent value is stored as NULL.
    auto written = run(database_->write([columns](db::Connection& c) -> std::expected<void, db::Error> {
      auto done = c.execute(
          "INSERT INTO installed_kits (game_id, slug, version, target, root, entry, files_json, conflicts_json, "
          "installed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          columns[0], columns[1], columns[2], columns[3], columns[4], columns[5], columns[6], columns[7], columns[8]);
      if (!done) return std::unexpected(done.error());
      return {};
    }));
    // A fatal assertion ends only this helper; the test is marked as failed but goes on after the
    // call.
    ASSERT_TRUE(written) << written.error().message();
  }

  void execute(std::string sql) {
    auto done = run(database_->write([sql](db::Connection& c) -> std::expected<void, db::Error> {
      return c.execute_script(sql);
    }));
    ASSERT_TRUE(done) << done.error().message();
  }

  qv::testing::KitPackager packager_;
  std::shared_ptr<http::HandlePool> client_;
  std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
  std::shared_ptr<RecordingEvents> progress_ = std::make_shared<RecordingEvents>();
  std::shared_ptr<KitIndex> index_ = std::make_shared<KitIndex>();
  // Resetting this plays a local API that is not running.
  std::optional<std::uint16_t> port_ = 17920;
  std::vector<GtaCandidate> candidates_;
  // Declared last, so this handle is released before the members that the service's parts point
  // to, such as the port_ its lambda reads.
  std::shared_ptr<KitService> service_;
};

// The error code of a failed command, or "ok".
template <class T>
std::string code_of(const std::expected<T, platform::CommandError>& outcome) {
  // Success becomes a text as well, so one comparison covers both outcomes and a mismatch prints
  // the code that came instead.
  return outcome ? "ok" : outcome.error().code;
}

}  // namespace qv::app::kits::testing
