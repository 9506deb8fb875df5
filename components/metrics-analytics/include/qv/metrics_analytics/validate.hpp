// qv/metrics_analytics/validate.hpp - checks of the metrics commands' arguments.
//
// A metrics id is the lower-case text form of a UUID (8-4-4-4-12 hexadecimal digits, any version
// and variant). A comparison takes 2 to 5 distinct ids, in the caller's order. A bound of a game
// comparison is a UTC instant "YYYY-MM-DDTHH:MM:SS.mmmZ", its fields range-checked but the day
// not compared with the month. An export target is a user-wide dataset (lives, games) or a
// dataset of one live (summary, minutes, top_gifters, games). All checks are pure.
//
// Lives on: any thread (pure functions, plain values).
// Errors: qv::metrics_analytics::Error from `ExportTarget::from_request`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "qv/metrics_analytics/error.hpp"

namespace qv::metrics_analytics {

// True when `text` is a metrics id.
[[nodiscard]] bool validate_uuid(std::string_view text) noexcept;

// True when the list is REJECTED: fewer than 2 or more than 5 entries, an entry that is not a
// metrics id, or an entry equal to an earlier one.
[[nodiscard]] bool compare_ids_rejected(std::span<const std::string> ids) noexcept;

// True when `text` is a UTC instant as described above.
[[nodiscard]] bool validate_utc_timestamp(std::string_view text) noexcept;

enum class UserDataset : std::uint8_t { Lives, Games };
enum class LiveDataset : std::uint8_t { Summary, Minutes, TopGifters, Games };

struct ExportTarget {
  struct User {
    UserDataset dataset = UserDataset::Lives;
    friend bool operator==(const User&, const User&) = default;
  };
  struct Live {
    std::string live_id;  // a metrics id
    LiveDataset dataset = LiveDataset::Summary;
    friend bool operator==(const Live&, const Live&) = default;
  };

  std::variant<User, Live> value;

  // Scope "user" with dataset "lives" or "games" (the live id is ignored), or scope "live" with a
  // valid live id and dataset "summary", "minutes", "top_gifters" or "games". Exact texts only.
  [[nodiscard]] static std::expected<ExportTarget, Error> from_request(std::string_view scope, std::string_view dataset,
                                                                       const std::optional<std::string>& live_id);

  friend bool operator==(const ExportTarget&, const ExportTarget&) = default;
};

// The dataset name the export sends and puts in its file name: "lives", "games", "summary",
// "minutes", "top_gifters".
[[nodiscard]] std::string_view export_kind_name(const ExportTarget& target) noexcept;

}  // namespace qv::metrics_analytics
