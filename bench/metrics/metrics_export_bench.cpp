// bench/metrics/metrics_export_bench.cpp - the CSV export and the comparison's records.
//
// Export200MB: `metrics_export_csv` for a dataset of 200 MB (the byte order mark, then rows) that
// a loopback fake cloud makes while it sends it, through the real HTTP client, token handling and
// file writes on the blocking pool, into a temporary folder. Reports MB/s and the growth of the
// process's peak resident memory during the export. Goals: 100 MB/s or more, growth under 8 MiB.
// CompareFiveLives: the comparison answer of five lives of 600 minutes each read strictly into
// its record and written back as the command's JSON. Goal: under 10 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "auth/fake/memory_credential_store.hpp"
#include "auth/token_manager.hpp"
#include "metrics/commands/export_commands.hpp"
#include "platform/cloud/metrics_compare_records.hpp"
#include "platform/cloud/session_records.hpp"
#include "platform/events.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/open.hpp"
#include "qv/json/json.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace metrics = qv::app::metrics;
// 200 × 1,048,576 = 209,715,200 bytes. The byte order mark and the header row count towards this
// total, and the same constant sets the reply's length, the check on the finished export and the
// MB/s figure.
constexpr std::uint64_t kExportBytes = 200ULL * 1024 * 1024;

// Both the problem center and the token manager are given an event sink. This one discards what
// they emit, so no interface is needed behind them.
class NoEvents final : public qv::app::platform::UiEventSink {
 public:
  void emit(std::string_view, const qv::json::Value&) override {}
};

// A resident-memory figure of /proc/self/status, in KiB ("VmRSS", "VmHWM").
std::int64_t status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon is part of the match, so a longer field name with the same beginning is not taken.
    // `stoll` skips the padding and stops at the unit: "VmHWM:   5120 kB" gives 5120.
    if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
  }
  // Reached when the field is absent and also when the file can't be opened, since a failed stream
  // yields no lines.
  return -1;
}

// Starts a new peak: the kernel resets VmHWM to the current resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr const char* kSession =
    R"({"access_token":"eyJhbGciOiJub25lIn0.eyJzaWQiOiJzLTEifQ.sig","refresh_token":"r","expires_in":86400,)"
    R"("refresh_expires_in":2592000,"must_change_password":false,)"
    R"("user":{"user_id":"u-1","email":"ana@example.com","roles":["streamer"],"email_verified":true}})";

// A signed-in session over a fake cloud whose export answers `kExportBytes` made while sent.
struct ExportWorld {
  qv::testing::TempFolder folder{"qv-metrics-bench-"};
  qv::testing::FakeCloud cloud;
  qv::async::Runtime runtime{{}};
  qv::async::SystemClock clock;
  std::optional<qv::app::auth::TokenManager> tokens;
  std::optional<qv::app::platform::http::ApiClient> api;

  ExportWorld() {
    std::string block;
    // Only whole rows are added, so the block ends on a line break just at or past 64 KiB and can
    // be repeated without tearing a row at the seam. Row 61, for example, is
    // "2026-11-25T19:01:00.000Z,61,60,24,5,1,1,7".
    for (int row = 0; block.size() < 64 * 1024; ++row) {
      block += fmt::format("2026-11-25T19:{:02}:00.000Z,{},{},{},{},{},{},{}\n", row % 60, row, 40 + row % 41, row % 37,
                           row % 7, row % 5, row % 4, row % 9);
    }
    cloud.on("GET", "/v1/metrics/export.csv").reply_with([block](const qv::testing::RecordedRequest&) {
      qv::testing::ComputedReply reply{200, {}, {{"Content-Type", "text/csv"}}};
      // The escape \xBF ends where it should because "m" is not a hex digit. A first column
      // starting with a to f would be swallowed into the escape.
      const std::string head = "\xEF\xBB\xBFminute_ts,offset_min,viewers,likes,comments,joins,gifts,diamonds\n";
      // Answers the bytes from any offset without holding the whole body. The head is 68 bytes, so
      // offset 68 maps to the start of the block, and offset 68 + block.size() + 10 maps to its
      // byte 10. Neither branch returns an empty piece, so the end of the body comes from
      // `kExportBytes` alone.
      reply.generated = qv::testing::GeneratedBody{kExportBytes, [head, block](std::uint64_t offset) {
                                                     if (offset < head.size()) return head.substr(offset);
                                                     return block.substr((offset - head.size()) % block.size());
                                                   }};
      return reply;
    });
    auto database = qv::db::open_database(folder / "agent.db", runtime);
    if (!database) throw std::runtime_error(database.error().message());
    auto client =
        qv::app::platform::http::ApiClient::create(runtime, {.base_url = cloud.base_url(), .agent_version = "0.1.0"});
    if (!client) throw std::runtime_error(client.error().display());
    api.emplace(*client);
    auto events = std::make_shared<NoEvents>();
    // The manager gets raw pointers to the runtime and clock, and the problem center's time source
    // captures `this`. An ExportWorld must therefore stay at one address for as long as they are
    // in use.
    tokens.emplace(qv::app::auth::TokenManager::create({
        .runtime = &runtime,
        .clock = &clock,
        .api = *api,
        .database = std::move(*database),
        .credentials = std::make_shared<qv::app::auth::fake::MemoryCredentialStore>(),
        .problems = std::make_shared<qv::app::problems::ProblemCenter>(events, [this] { return clock.now_ms(); }),
        .events = events,
    }));
    auto session = qv::json::read_text<qv::app::platform::cloud::SessionResponse>(kSession);
    if (!session) throw std::runtime_error("session");
    // The manager, session and time are passed as parameters, not captured: a coroutine keeps its
    // parameters in its own frame, while captures stay in the lambda object and die with it.
    auto established =
        qv::async::block_on(runtime,
                            [](qv::app::auth::TokenManager manager, qv::app::platform::cloud::SessionResponse value,
                               std::int64_t at) -> boost::asio::awaitable<bool> {
                              // `establish_session` takes the held lock as an argument, so it has
                              // to be acquired first. It is released when the coroutine's frame
                              // goes.
                              qv::app::auth::TokenLock held = co_await manager.lock();
                              auto out = co_await manager.establish_session(held, std::move(value), at,
                                                                            qv::app::auth::OnRowFailure::KeepTokens);
                              co_return out.has_value();
                            }(*tokens, std::move(*session), clock.now_ms()));
    if (!established) throw std::runtime_error("establish_session");
  }

  // The body runs before any member is destroyed, so the runtime is stopped while the manager,
  // client and clock still exist.
  ~ExportWorld() { runtime.stop(); }

  metrics::ExportContext context(fs::path destination) {
    // The dialog coroutine reads `destination` from the lambda stored in this context, so the
    // context has to outlive the export that awaits it. The dialog answers at once, so no waiting
    // for a user enters the timing.
    return metrics::ExportContext{
        .service = qv::app::auth::AuthService{.tokens = *tokens,
                                              .api = *api,
                                              .problems = nullptr,
                                              .hooks = nullptr,
                                              .spawn = nullptr,
                                              .fraction = nullptr},
        .dialog = [destination](metrics::SaveDialogRequest) -> boost::asio::awaitable<std::optional<fs::path>> {
          co_return destination;
        },
        .downloads_dir = [] { return std::optional<fs::path>(); },
        .local_time = [] { return std::tm{}; },
        .runtime = &runtime,
        .clock = &clock,
        .timeout_ms = metrics::kExportTimeoutMs,
    };
  }
};

void Export200MB(benchmark::State& state) {
  // Declared before the world so that it is destroyed after it and still captures what is logged
  // during teardown.
  qv::log::ScopedCapture quiet;
  ExportWorld world;
  const fs::path destination = world.folder / "export.csv";
  double megabytes_per_second = 0.0;
  double growth_mib = 0.0;
  for (auto _ : state) {
    // Taken before the peak is reset, as the baseline for growth. A baseline of 40,960 KiB and a
    // later peak of 46,080 KiB give 5.0 MiB. Without the reset, a higher peak from set-up or an
    // earlier iteration would count as growth.
    const std::int64_t before_kib = status_kib("VmRSS");
    reset_peak();
    const auto started = std::chrono::steady_clock::now();
    auto outcome = qv::async::block_on(
        world.runtime, metrics::metrics_export_csv({{"user", "lives", std::nullopt}}, world.context(destination)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // An export that succeeds with the wrong length is an error too, since the rate below assumes
    // every byte was written.
    if (!outcome || outcome->bytes != kExportBytes) {
      state.SkipWithError(outcome ? "short export" : outcome.error().code.c_str());
      return;
    }
    megabytes_per_second = static_cast<double>(kExportBytes) / (1024.0 * 1024.0) / seconds;
    growth_mib = static_cast<double>(status_kib("VmHWM") - before_kib) / 1024.0;
    // Manual timing reports only this value, so set-up, the memory readings and the removal of the
    // file stay out of the time.
    state.SetIterationTime(seconds);
    fs::remove(destination);
  }
  // Both counters hold the last iteration's values, not a mean of the three.
  state.counters["MB/s"] = megabytes_per_second;
  state.counters["peak_growth_MiB"] = growth_mib;
  state.SetBytesProcessed(static_cast<std::int64_t>(kExportBytes) * state.iterations());
}
BENCHMARK(Export200MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

std::string five_lives_answer() {
  std::string items;
  for (int live = 0; live < 5; ++live) {
    std::string minutes;
    for (int m = 0; m < 600; ++m) {
      if (!minutes.empty()) minutes += ',';
      // Every 23rd minute from minute 11 has null viewers, 26 of the 600, so the reader meets gaps
      // as well as numbers. Minute 12 has 52 viewers, 32 likes, 5 comments and 2 joins.
      minutes += fmt::format(
          R"({{"offset_min":{},"viewers":{},"likes":{},"comments":{},"joins":{},"gifts":{},"diamonds":{}}})", m,
          m % 23 == 11 ? std::string("null") : std::to_string(40 + m % 41), 20 + m % 37, m % 7, m % 5, m % 4,
          (m % 4) * 7);
    }
    if (!items.empty()) items += ',';
    // Doubled braces are literal ones to fmt. The ids end in 501 to 505, and 36,000 s agrees with
    // the 600 minutes and the two timestamps. The totals are constants, not sums over the minutes.
    items += fmt::format(
        R"({{"live_id":"0190a8b2-d3e0-7000-8000-00000000050{}","unique_id":"rosa.demo","observer":false,)"
        R"("status":"ended","started_at":"2026-11-25T19:00:00.000Z","ended_at":"2026-11-26T05:00:00.000Z",)"
        R"("duration_s":36000,"totals":{{"diamonds":12000,"gifts":900,"likes":30000,"comments":3600,"follows":60,)"
        R"("shares":40,"subscribes":15,"viewers_peak":80}},"gifters":120,"viewers_avg":59.5,)"
        R"("diamonds_per_hour":1200.0,"comments_per_minute":6.0,"likes_per_minute":50.25,"minutes":[{}]}})",
        live + 1, minutes);
  }
  return R"({"kind":"lives","items":[)" + items + "]}";
}

void CompareFiveLives(benchmark::State& state) {
  const std::string answer = five_lives_answer();
  std::size_t written = 0;
  for (auto _ : state) {
    // The text is built once outside the loop, so an iteration times reading, writing and freeing
    // the record, not making the input.
    auto record = qv::json::read_text<qv::app::platform::cloud::CompareLivesResponse>(answer);
    if (!record) {
      state.SkipWithError("unreadable");
      return;
    }
    const std::string text = qv::json::to_text(qv::json::write(*record));
    written = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["answer_KiB"] = static_cast<double>(answer.size()) / 1024.0;
  state.counters["written_KiB"] = static_cast<double>(written) / 1024.0;
}
BENCHMARK(CompareFiveLives)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
