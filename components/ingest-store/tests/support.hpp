// tests/support.hpp - a real agent.db in a temporary folder, store calls run as writer jobs, reads
// on read-only connections, and the events and sessions the tests record.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qv/async/runtime.hpp"
#include "qv/db/database.hpp"
#include "qv/db/open.hpp"
#include "qv/ingest_core/id_source.hpp"
#include "qv/ingest_store/conversions.hpp"
#include "qv/ingest_store/lives.hpp"
#include "qv/ingest_store/recording.hpp"
#include "qv/ingest_store/seal.hpp"
#include "qv/ingest_store/sessions.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/gunzip.hpp"
#include "qv/text/ids.hpp"
#include "qv/text/time_format.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::ingest_store::testing {

inline constexpr std::string_view kCloud = "https://api.quorvane.test";
inline constexpr std::string_view kUser = "user-1";

// 01900000-0000-7000-8000-<n as 12 hex digits>.
inline text::Uuid id(std::uint64_t n) {
  text::Uuid::Bytes bytes{0x01, 0x90, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x80, 0x00};
  for (int i = 0; i < 6; ++i) bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return text::Uuid(bytes);
}

class FixedIds final : public ingest_core::IdSource {
 public:
  text::Uuid next_id() override { return id(next_++); }

 private:
  std::uint64_t next_ = 0x1000;
};

// Unix milliseconds of "2024-05-01T20:MM:SS.mmmZ" given as minutes, seconds and milliseconds.
inline std::int64_t at(int minute, int second = 0, int ms = 0) {
  return *text::parse_rfc3339_ms("2024-05-01T20:00:00.000Z") + std::int64_t{minute} * 60'000 + second * 1000 + ms;
}
inline std::string at_text(int minute, int second = 0, int ms = 0) {
  return text::format_utc_millis(at(minute, second, ms));
}

inline tiktok_decoder::LiveUser user(std::string id, std::string nickname = "Nick") {
  return tiktok_decoder::LiveUser{id, "handle_" + id, std::move(nickname), "https://cdn.example/" + id + ".webp", {}};
}

inline tiktok_decoder::LiveGift plain_gift(std::uint32_t count, std::uint64_t unit = 1, std::string gift_id = "6064") {
  tiktok_decoder::LiveGift gift;
  gift.gift_id = std::move(gift_id);
  gift.name = "GG";
  gift.image_url = "https://api.quorvane.test/v1/media/gifts/" + gift.gift_id + ".png";
  gift.count = count;
  gift.diamonds_unit = unit;
  gift.diamonds_total = count * unit;
  return gift;
}

// A streak frame: `count` new units, `total` so far.
inline tiktok_decoder::LiveGift streak_frame(std::string streak_id, std::uint32_t count, std::uint32_t total,
                                             bool ended = false, std::uint64_t unit = 1) {
  tiktok_decoder::LiveGift gift = plain_gift(count, unit, "5655");
  gift.name = "Rose";
  gift.streakable = true;
  gift.streak = tiktok_decoder::LiveStreak{std::move(streak_id), total, ended};
  return gift;
}

// The gzip body of a batch as its JSON value.
inline nlohmann::ordered_json inflate_json(const std::vector<std::uint8_t>& gz) {
  auto text = qv::testing::gunzip(std::string_view(reinterpret_cast<const char*>(gz.data()), gz.size()));
  EXPECT_TRUE(text.has_value());
  return nlohmann::ordered_json::parse(text.value_or(""));
}

// Log events captured, a fresh agent.db with its migrations, one live opened by `kUser` at 20:00, and the real
// game-session source.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    std::filesystem::create_directories(folder_);
    auto opened = db::open_database(folder_ / "agent.db", runtime_);
    EXPECT_TRUE(opened.has_value()) << opened.error().message();
    db_.emplace(std::move(*opened));
    open(live_);
  }
  ~StoreTest() override {
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Runs `op(connection)` as one writer job and answers its result: committed when a value, rolled
  // back when an error. An `op` of a `Recording` gets one over the job's connection, flushed after it.
  template <class Op>
  auto write(Op op) {
    if constexpr (std::is_invocable_v<Op&, Recording&>) {
      return write([op = std::move(op)](db::Connection& c) mutable {
        Recording recording(c);
        auto result = op(recording);
        if (!result) return result;
        if (auto flushed = recording.flush(); !flushed) return decltype(result)(std::unexpected(flushed.error()));
        return result;
      });
    } else {
      return write_on(std::move(op));
    }
  }

  template <class Op>
  auto write_on(Op op) {
    using Result = std::invoke_result_t<Op&, db::Connection&>;
    auto failure = std::make_shared<std::optional<Error>>();
    auto job = [op = std::move(op), failure](db::Connection& c) mutable -> std::expected<Result, db::Error> {
      Result result = op(c);
      if (!result) {
        *failure = result.error();
        return std::unexpected(db::Error{db::Code::Invalid, "rolled back"});
      }
      return result;
    };
    std::promise<std::expected<Result, db::Error>> promise;
    auto future = promise.get_future();
    runtime_.spawn(
        [](db::Database database, decltype(job) work, decltype(promise) out) -> boost::asio::awaitable<void> {
          auto answer = co_await database.write(std::move(work));
          out.set_value(std::move(answer));
        }(*db_, std::move(job), std::move(promise)));
    auto answer = future.get();
    if (answer) return std::move(*answer);
    if (*failure) return Result(std::unexpected(std::move(**failure)));
    return Result(std::unexpected(Error{Code::Storage, answer.error().message()}));
  }

  // `write` that must succeed.
  template <class Op>
  auto ok(Op op) {
    auto result = write(std::move(op));
    EXPECT_TRUE(result.has_value()) << result.error().message();
    if constexpr (!std::is_void_v<typename decltype(result)::value_type>) {
      return result ? std::move(*result) : typename decltype(result)::value_type{};
    }
  }

  // Runs `sql` on the writer (for test set-up only).
  void exec(std::string sql) {
    ok([sql](db::Connection& c) -> std::expected<void, Error> {
      if (auto done = c.execute_script(sql); !done)
        return std::unexpected(Error{Code::Storage, done.error().message()});
      return {};
    });
  }

  // The first column of every row of `sql` on a read-only connection, as text ("NULL" for null).
  std::vector<std::string> texts(std::string_view sql) {
    std::vector<std::string> out;
    auto reader = db::open_read_connection(db_->path());
    EXPECT_TRUE(reader.has_value());
    auto st = reader->prepare(sql);
    EXPECT_TRUE(st.has_value()) << st.error().message();
    for (auto row = st->step(); row && *row; row = st->step()) {
      out.push_back(st->column_is_null(0) ? "NULL" : st->column_text(0));
    }
    return out;
  }
  std::string text1(std::string_view sql) {
    auto all = texts(sql);
    return all.empty() ? "<no row>" : all[0];
  }
  std::int64_t int1(std::string_view sql) { return std::stoll(text1(sql)); }

  void open(const text::Uuid& live, std::int64_t started_ms = at(0)) {
    ok([&](db::Connection& c) {
      return open_live(c, NewLive{live, std::string(kUser), "7360000000000000001", "rosa.fan", false, started_ms});
    });
  }

  // A control-channel game session of `live` (its `lives` row is made when missing).
  void add_session(const text::Uuid& live, const text::Uuid& session, const text::Uuid& game, std::string started,
                   std::optional<std::string> ended = std::nullopt, std::string platform = "roblox") {
    ok([=](db::Connection& c) -> std::expected<void, Error> {
      auto made = c.execute(
          "INSERT OR IGNORE INTO lives (live_id, room_id, unique_id, observer, started_at) "
          "VALUES (?1, '1', 'u', 0, ?2)",
          live.to_string(), started);
      if (!made) return std::unexpected(Error{Code::Storage, made.error().message()});
      auto added = c.execute(
          "INSERT INTO game_sessions (game_session_id, live_id, game_id, platform, started_at, "
          "ended_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          session.to_string(), live.to_string(), game.to_string(), platform, started, ended);
      if (!added) return std::unexpected(Error{Code::Storage, added.error().message()});
      return {};
    });
  }

  SealContext context(std::int64_t now_ms) { return SealContext{"0.1.44153", ids_, sessions_, now_ms}; }

  // Every stored batch body of the live, oldest first.
  std::vector<nlohmann::ordered_json> batch_documents() {
    std::vector<nlohmann::ordered_json> docs;
    auto reader = db::open_read_connection(db_->path());
    auto st = reader->prepare("SELECT body_gz FROM ingest_batches ORDER BY created_at, batch_id");
    for (auto row = st->step(); row && *row; row = st->step()) docs.push_back(inflate_json(st->column_blob(0)));
    return docs;
  }

  log::ScopedCapture quiet_;  // keeps the store's info events out of the test output
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("qv-ingest-store-" + text::random_uuid_v4().to_string());
  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 2}};
  std::optional<db::Database> db_;
  FixedIds ids_;
  GameSessionTable sessions_;
  text::Uuid live_ = id(0xAA);
  LiveKey key_{live_};
};

}  // namespace qv::ingest_store::testing
