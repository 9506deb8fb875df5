// qv/ingest_store/recording.hpp - the rows a run of events keeps changing, read once and written once.
//
// A burst of events touches the same few rows again and again: its live's next row number and
// latest event time, the counters of the current minute, the viewers who keep writing, the open
// streak rows that grow frame by frame. A `Recording` reads each such row at most once, keeps its
// new values, and `flush` writes each changed row back with one statement. New rows are inserted
// when their event records them, so their numbers and order are those of the events. What the
// tables hold after `flush` is what recording each event with statements of its own leaves.
//
// Nothing else may write the rows it keeps between its first use and `flush`, so a recording lives
// inside one writer job. After a rollback of anything it read or wrote, `forget` drops what it
// holds and it reads the tables afresh.
//
// Lives on: the writer connection's thread (one writer job).
// Errors: qv::ingest_store::Error: Storage, NoRow (a live that is not stored).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qv/db/connection.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/ingest_store/sessions.hpp"
#include "qv/text/ids.hpp"

namespace qv::ingest_store {

// A minute's row as the events left it: its counters in `MinuteColumn` order.
struct MinuteCounts {
  std::optional<std::int64_t> viewers;
  std::array<std::int64_t, 6> counters{};
  bool sealed = false;  // part of a batch: its values no longer change
  bool changed = false;
};

// The open row of a gift streak.
struct StreakRow {
  std::int64_t row_id = 0;
  std::int64_t count = 0;
  std::string ts;
  std::int64_t last_frame_at_ms = 0;
  bool changed = false;
};

// A viewer's stored values.
struct ViewerValues {
  std::string unique_id;
  std::string nickname;
  std::optional<std::string> avatar_url;

  friend bool operator==(const ViewerValues&, const ViewerValues&) = default;
};

class Recording {
 public:
  explicit Recording(db::Connection& connection) noexcept : connection_(connection) {}

  [[nodiscard]] db::Connection& connection() noexcept { return connection_; }

  // Takes the live's next row number (its header read the first time; NoRow when it has none).
  [[nodiscard]] std::expected<std::uint64_t, Error> take_seq(std::string_view live_id);

  // Raises the live's latest event time to `event_text` (stored text) when that is later.
  void note_event_time(std::string_view live_id, std::string_view event_text);

  // The minute's row, added when missing.
  [[nodiscard]] std::expected<MinuteCounts*, Error> minute(std::string_view live_id, std::string_view minute_ts);

  // The slot of the streak's open row: none when it has none, unset before it was read.
  [[nodiscard]] std::optional<std::optional<StreakRow>>& streak(std::string_view live_id, std::string_view viewer_id,
                                                                std::string_view gift_id, std::string_view streak_id);
  // Closes the open row of `slot` (written closed with its last values); the streak has none then.
  void close_streak(std::string_view live_id, std::optional<std::optional<StreakRow>>& slot);

  // True when the viewer is to be written with `values`: not yet written by this recording, or
  // written with other values.
  [[nodiscard]] bool viewer_changes(std::string_view live_id, std::string_view viewer_id, const ViewerValues& values);

  // The live's game sessions, read from `source` the first time.
  [[nodiscard]] std::expected<const std::vector<GameSessionRow>*, Error> sessions(GameSessionSource& source,
                                                                                const text::Uuid& live_id,
                                                                                std::string_view live_text);

  // True when the live's mark of `session` is to be written: not yet written as it is now.
  [[nodiscard]] bool mark_changes(std::string_view live_id, const GameSessionRow& session);

  // Writes every changed row; what is held stays, unchanged.
  [[nodiscard]] std::expected<void, Error> flush();

  // Drops everything held, written or not.
  void forget() noexcept { lives_.clear(); }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  template <class T>
  using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

  struct StreakSlot {
    std::string gift_id;
    std::string streak_id;
    std::optional<std::optional<StreakRow>> row;
  };
  struct ViewerState {
    std::optional<ViewerValues> written;
    std::vector<StreakSlot> streaks;
  };
  struct LiveState {
    std::optional<std::int64_t> next_seq;  // read from the header once
    bool seq_taken = false;
    std::string last_event_at;  // the latest event time noted, empty when none
    bool header_changed = false;
    std::vector<StreakRow> closed_streaks;
    TextMap<MinuteCounts> minutes;
    TextMap<ViewerState> viewers;
    std::optional<std::vector<GameSessionRow>> sessions;
    std::vector<GameSessionRow> marks;
  };

  LiveState& live(std::string_view live_id);
  std::expected<void, Error> flush_live(std::string_view live_id, LiveState& live);

  db::Connection& connection_;
  TextMap<LiveState> lives_;
};

}  // namespace qv::ingest_store
