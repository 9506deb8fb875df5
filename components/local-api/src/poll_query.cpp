// qv/local_api/poll_query.cpp - decoding and checking the event routes' query.
#include "qv/local_api/poll_query.hpp"

#include <array>
#include <charconv>
#include <string>
#include <system_error>

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse_query.hpp>
#include <fmt/format.h>

namespace qv::local_api {
namespace {

using tiktok_decoder::EventKind;

constexpr std::array kAllKinds = {EventKind::Gift,      EventKind::Comment, EventKind::Like, EventKind::Follow,
                                  EventKind::Share,     EventKind::Subscribe, EventKind::Join, EventKind::Viewers};
constexpr std::string_view kTypeNames = "gift comment like follow share subscribe join viewers";
constexpr std::string_view kCursorPattern = "^[0-9]{13}-[0-9]{1,19}$";

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<EventKind> kind_named(std::string_view name) {
  for (const EventKind kind : kAllKinds) {
    if (tiktok_decoder::as_str(kind) == name) return kind;
  }
  return std::nullopt;
}

std::optional<std::vector<EventKind>> parse_types(std::string_view value) {
  std::vector<EventKind> out;
  for (std::size_t start = 0;;) {
    const std::size_t comma = value.find(',', start);
    const std::string_view piece = value.substr(start, comma == std::string_view::npos ? value.npos : comma - start);
    const auto kind = kind_named(piece);
    if (!kind || std::ranges::find(out, *kind) != out.end()) return std::nullopt;
    out.push_back(*kind);
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

std::optional<Cursor> parse_cursor(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash != 13) return std::nullopt;
  const std::string_view epoch = text.substr(0, 13);
  const std::string_view sequence = text.substr(14);
  if (!all_digits(epoch) || !all_digits(sequence) || sequence.size() > 19) return std::nullopt;
  Cursor cursor;
  std::from_chars(epoch.data(), epoch.data() + epoch.size(), cursor.epoch_ms);
  std::from_chars(sequence.data(), sequence.data() + sequence.size(), cursor.sequence);
  return cursor;
}

// The value within [min, max], or the field's error.
std::expected<std::uint32_t, LocalFieldError> check_range(std::string_view field, std::string_view value,
                                                         std::uint64_t min, std::uint64_t max) {
  if (!all_digits(value)) return std::unexpected(LocalFieldError{std::string(field), "numeric", ""});
  std::uint64_t number = 0;
  const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
  if (parsed.ec == std::errc::result_out_of_range || number > max) {
    return std::unexpected(LocalFieldError{std::string(field), "max", std::to_string(max)});
  }
  if (number < min) return std::unexpected(LocalFieldError{std::string(field), "min", std::to_string(min)});
  return static_cast<std::uint32_t>(number);
}

}  // namespace

QueryPairs decode_query(std::string_view query) {
  QueryPairs out;
  // The URL library measures the text it keeps with strlen, so it reads an owned, NUL-terminated
  // copy: a view into a longer text would run on past its end.
  const std::string owned(query);
  const auto parsed = boost::urls::parse_query(owned);
  if (!parsed) return out;
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  for (const auto& param : *parsed) {
    out.emplace_back(param.key.decode(form), param.has_value ? param.value.decode(form) : std::string());
  }
  return out;
}

std::optional<std::string> query_param(const QueryPairs& query, std::string_view name) {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::expected<PollQuery, LocalApiError> validate_poll_query(const QueryPairs& query, bool wait_allowed) {
  PollQuery out;
  out.types.assign(kAllKinds.begin(), kAllKinds.end());
  std::vector<LocalFieldError> errors;
  if (const auto types = query_param(query, "types")) {
    if (auto parsed = parse_types(*types)) {
      out.types = std::move(*parsed);
    } else {
      errors.push_back({"types", "oneof", std::string(kTypeNames)});
    }
  }
  if (const auto cursor = query_param(query, "cursor")) {
    out.cursor = parse_cursor(*cursor);
    if (!out.cursor) errors.push_back({"cursor", "cursor", std::string(kCursorPattern)});
  }
  if (const auto wait = query_param(query, "wait"); wait && wait_allowed) {
    if (auto checked = check_range("wait", *wait, 0, 25)) {
      out.wait_seconds = *checked;
    } else {
      errors.push_back(std::move(checked.error()));
    }
  }
  if (const auto limit = query_param(query, "limit")) {
    if (auto checked = check_range("limit", *limit, 1, 100)) {
      out.limit = *checked;
    } else {
      errors.push_back(std::move(checked.error()));
    }
  }
  if (!errors.empty()) return std::unexpected(LocalApiError::validation(std::move(errors)));
  return out;
}

std::string format_cursor(std::int64_t epoch_ms, std::uint64_t sequence) {
  return fmt::format("{:013}-{}", epoch_ms, sequence);
}

}  // namespace qv::local_api
