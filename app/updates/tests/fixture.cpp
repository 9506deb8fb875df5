// tests/fixture.cpp - the update service fixture.
#include "fixture.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "qv/db/connection.hpp"
#include "qv/db/open.hpp"
#include "qv/text/encoding.hpp"
#include "updates/repositories/files.hpp"
#include "updates/repositories/settings_repository.hpp"
#include "updates/services/downloader.hpp"
#include "updates/services/notice_flow.hpp"
#include "updates/services/transport.hpp"
#include "updates/services/updater.hpp"

namespace qv::app::updates::testing {
boost::asio::awaitable<void> TestClock::sleep_until(std::int64_t deadline_mono_ms) {
  bool advance_now = false;
  {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(std::max<std::int64_t>(deadline_mono_ms - inner_.mono_ms(), 0));
    advance_now = auto_advance_;
  }
  changed_.notify_all();
  if (advance_now && deadline_mono_ms > inner_.mono_ms()) inner_.advance(deadline_mono_ms - inner_.mono_ms());
  auto sleep = inner_.sleep_until(deadline_mono_ms);
  co_await std::move(sleep);
}

void TestClock::auto_advance(bool on) {
  std::lock_guard lock(mutex_);
  auto_advance_ = on;
}

bool TestClock::wait_for_sleeps(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kSafetyNet, [&] { return sleeps_.size() >= count; });
}

bool TestClock::wait_for_sleep_of(std::int64_t length_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kSafetyNet, [&] { return std::ranges::find(sleeps_, length_ms) != sleeps_.end(); });
}

std::vector<std::int64_t> TestClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

void RecordingEvents::emit_ordered(std::string_view event, const json::OrderedValue& payload) {
  {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  changed_.notify_all();
}

std::vector<std::string> RecordingEvents::of(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [name, payload] : events_) {
    if (name == event) out.push_back(json::to_text(payload));
  }
  return out;
}

bool RecordingEvents::wait_for_state(const std::function<bool(const json::OrderedValue&)>& test) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kSafetyNet, [&] {
    for (const auto& [name, payload] : events_) {
      if (name == kStateEvent && test(payload)) return true;
    }
    return false;
  });
}

bool RecordingEvents::wait_for_count(std::string_view event, std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kSafetyNet, [&] {
    return std::ranges::count_if(events_, [&](const auto& item) { return item.first == event; }) >=
           static_cast<std::ptrdiff_t>(count);
  });
}

UpdatesFixture::UpdatesFixture() {
  db_ = *db::open_database(home_.path() / "data" / "agent.db", runtime_);
  public_key_ = qv::text::base64_encode(qv::text::as_bytes(signer_.public_key_file()));
  previous_sink_ = log::set_sink(logs_);
}

UpdatesFixture::~UpdatesFixture() {
  runtime_.stop();
  log::set_sink(std::move(previous_sink_));
}

void UpdatesFixture::start(StartOptions options) {
  events_ = std::make_shared<RecordingEvents>();
  flag_ = std::make_shared<FixedFlag>(options.flag);
  if (options.auto_check) {
    UpdateSettingsRepository repository(*db_);
    if (!run(repository.ensure_table())) throw std::runtime_error("update_settings cannot be created");
    auto stored = run(repository.load());
    if (!stored) throw std::runtime_error(stored.error());
    stored->auto_check = *options.auto_check;
    if (!run(repository.save(*stored))) throw std::runtime_error("update_settings cannot be saved");
  }
  auto service = updates_init(UpdatesInit{runtime_, clock_, *db_, home_.path() / "data", events_, flag_, live_,
                                          capture_, installation_, std::nullopt, options.version, cloud_.base_url(),
                                          public_key_, true, options.jitter_seed, sinks_, options.policy_poll});
  if (!service) throw std::runtime_error(service.error());
  service_ = *service;
}

void UpdatesFixture::start_on_fakes(StartOptions options) {
  events_ = std::make_shared<RecordingEvents>();
  flag_ = std::make_shared<FixedFlag>(options.flag);
  backend_ = std::make_shared<FakeBackend>();
  policy_ = std::make_shared<FakePolicy>();
  UpdateSettingsRepository repository(*db_);
  if (!run(repository.ensure_table())) throw std::runtime_error("ensure_table");
  auto loaded = run(repository.load());
  if (!loaded) throw std::runtime_error(loaded.error());
  auto cell = std::make_shared<SettingsCell>(*loaded, repository);
  auto pool = make_download_pool(options.version);
  if (!pool) throw std::runtime_error(pool.error());
  DownloaderConfig config;
  config.folder = updates_folder();
  config.public_key = public_key_;
  config.loopback_http_allowed = true;
  auto downloader = std::make_shared<Downloader>(std::move(config), std::make_shared<PoolTransport>(std::move(*pool)),
                                                 cell, runtime_, clock_);
  std::shared_ptr<FlagSource> flags = options.flags ? options.flags : flag_;
  UpdateParts parts{options.version, UpdateTimings{}, backend_, nullptr, std::move(downloader), std::move(flags),
                    policy_, cell, live_, std::make_shared<UiStateEmitter>(events_)};
  service_ = std::make_shared<UpdateService>(std::move(parts), runtime_, clock_, *loaded);
  runtime_.spawn(live_end_watcher(service_), "updates.live_end");
}

void UpdatesFixture::place_installer(const updates_core::ReleaseInfo& release, const std::string& package) {
  std::filesystem::create_directories(updates_folder());
  std::ofstream(*installer_path(updates_folder(), release.version), std::ios::binary) << package;
  run(service_->cell->update([version = release.version](updates_core::UpdateSettings& s) {
    s.downloaded_version = version;
  }));
}

std::string UpdatesFixture::sign(const std::string& package, const std::string& signed_version) const {
  const std::string file = signer_.sign(qv::text::as_bytes(package), "timestamp:1767225600\tversion:" + signed_version);
  return qv::text::base64_encode(qv::text::as_bytes(file));
}

std::string UpdatesFixture::release_document(const std::string& version, const std::string& url_path,
                                             const std::string& signature) const {
  return R"({"version":")" + version + R"(","pub_date":"2026-03-01T12:00:00Z","platforms":{"linux-x86_64":{"url":")" +
         cloud_.base_url() + url_path + R"(","signature":")" + signature + R"("}}})";
}

updates_core::ReleaseInfo UpdatesFixture::release(const std::string& version, const std::string& url_path,
                                                  const std::string& package) const {
  return {version, cloud_.base_url() + url_path, sign(package, version), "2026-03-01T12:00:00.000Z"};
}

std::vector<qv::testing::RecordedRequest> UpdatesFixture::requests_to(const std::string& path) const {
  std::vector<qv::testing::RecordedRequest> out;
  for (auto& request : cloud_.requests()) {
    if (request.path() == path) out.push_back(std::move(request));
  }
  return out;
}

bool UpdatesFixture::wait_for_requests_to(const std::string& path, std::size_t count) const {
  const auto until = std::chrono::steady_clock::now() + kSafetyNet;
  for (;;) {
    const std::vector<qv::testing::RecordedRequest> all = cloud_.requests();
    const auto seen = std::ranges::count_if(all, [&](const auto& request) { return request.path() == path; });
    if (static_cast<std::size_t>(seen) >= count) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !cloud_.wait_for_requests(all.size() + 1, left)) return false;
  }
}

std::string UpdatesFixture::read_setting(const std::string& column) {
  auto read = [column](db::Connection& c) -> std::expected<std::string, db::Error> {
    auto statement = c.prepare("SELECT quote(" + column + ") FROM update_settings WHERE id = 1");
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::string("(no row)");
    return statement->column_text(0);
  };
  auto value = run(db_->read(std::move(read)));
  return value ? *value : value.error().message();
}

}  // namespace qv::app::updates::testing
