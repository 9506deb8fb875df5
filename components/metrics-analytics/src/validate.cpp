// qv/metrics_analytics/validate.cpp - the id, list, instant and export target checks.
#include "qv/metrics_analytics/validate.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace qv::metrics_analytics {
namespace {

// Checks the arguments of metrics commands by comparing text with fixed layouts, without parsing
// dates or ids into other forms. The id check is the base: both the comparison list and the live
// export target rely on it. Lengths are tested before any character is read, and the later
// indexing depends on that order.
constexpr std::size_t kUuidLength = 36;
constexpr std::size_t kInstantLength = 24;
constexpr std::size_t kMinCompared = 2;
constexpr std::size_t kMaxCompared = 5;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_lower_hex(char c) noexcept { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// The two digits at `at`, read as a number; -1 when either is not a digit.
int two_digits(std::string_view text, std::size_t at) noexcept {
  // Reads two characters without a bounds check, so the caller must have checked the length.
  if (!is_digit(text[at]) || !is_digit(text[at + 1])) return -1;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// A two-digit field starting at offset `at`, with both bounds inclusive.
struct Range {
  std::size_t at;
  int low;
  int high;
};

}  // namespace

bool validate_uuid(std::string_view text) noexcept {
  if (text.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The dashes follow groups of 8, 4, 4 and 4 digits, which puts them at 8, 13, 18 and 23 and
    // leaves 12 digits.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !is_lower_hex(text[i])) return false;
  }
  return true;
}

bool compare_ids_rejected(std::span<const std::string> ids) noexcept {
  // Checking the count first also limits the pairwise search below to 10 comparisons for 5 ids.
  if (ids.size() < kMinCompared || ids.size() > kMaxCompared) return true;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!validate_uuid(ids[i])) return true;
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      // Plain equality is enough, because upper-case spellings of an id have already been refused.
      if (ids[earlier] == ids[i]) return true;
    }
  }
  return false;
}

bool validate_utc_timestamp(std::string_view text) noexcept {
  if (text.size() != kInstantLength) return false;
  // A 'd' stands for any digit; every other character must match exactly. The layout has 24
  // characters, the length just checked.
  constexpr std::string_view kLayout = "dddd-dd-ddTdd:dd:dd.dddZ";
  for (std::size_t i = 0; i < kLayout.size(); ++i) {
    if (kLayout[i] == 'd' ? !is_digit(text[i]) : text[i] != kLayout[i]) return false;
  }
  // Month, day, hour, minute and second. The year and the milliseconds may be any digits.
  constexpr std::array<Range, 5> kRanges{{{5, 1, 12}, {8, 1, 31}, {11, 0, 23}, {14, 0, 59}, {17, 0, 59}}};
  for (const Range& range : kRanges) {
    const int value = two_digits(text, range.at);
    if (value < range.low || value > range.high) return false;
  }
  return true;
}

std::expected<ExportTarget, Error> ExportTarget::from_request(std::string_view scope, std::string_view dataset,
                                                              const std::optional<std::string>& live_id) {
  if (scope == "user") {
    if (dataset == "lives") return ExportTarget{User{UserDataset::Lives}};
    if (dataset == "games") return ExportTarget{User{UserDataset::Games}};
    return std::unexpected(Error{});
  }
  // The order matters: live_id must be known to hold a value before it is dereferenced.
  if (scope != "live" || !live_id || !validate_uuid(*live_id)) return std::unexpected(Error{});
  constexpr std::array<std::pair<std::string_view, LiveDataset>, 4> kLiveDatasets{{
      {"summary", LiveDataset::Summary},
      {"minutes", LiveDataset::Minutes},
      {"top_gifters", LiveDataset::TopGifters},
      {"games", LiveDataset::Games},
  }};
  for (const auto& [name, kind] : kLiveDatasets) {
    if (dataset == name) return ExportTarget{Live{*live_id, kind}};
  }
  return std::unexpected(Error{});
}

std::string_view export_kind_name(const ExportTarget& target) noexcept {
  if (const auto* user = std::get_if<ExportTarget::User>(&target.value)) {
    return user->dataset == UserDataset::Lives ? "lives" : "games";
  }
  // The variant has two alternatives and User was ruled out above, so this reads Live.
  switch (std::get<ExportTarget::Live>(target.value).dataset) {
    case LiveDataset::Summary: return "summary";
    case LiveDataset::Minutes: return "minutes";
    case LiveDataset::TopGifters: return "top_gifters";
    case LiveDataset::Games: return "games";
  }
  return "summary";
}

}  // namespace qv::metrics_analytics
