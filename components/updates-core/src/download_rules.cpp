// qv/updates_core/download_rules.cpp - update file names, answer classes, ranges and progress.
#include "qv/updates_core/download_rules.hpp"

#include <algorithm>
#include <cstdint>

#include <boost/url/parse.hpp>

#include "qv/text/unicode.hpp"

namespace qv::updates_core {
namespace {

// Decides how update files are named and recognised, how HTTP answers are classed, which download
// URLs are acceptable and when progress is worth reporting. The two name builders and
// update_file_version share the same prefix and suffixes, so a name that was built can be read
// back to its version. All of it works on its arguments alone except ProgressGate, which remembers
// the last percentage.
constexpr std::string_view kPrefix = "Quorvane_";
constexpr std::string_view kInstallerSuffix = "_x64-setup.exe";
constexpr std::string_view kPartialSuffix = "_x64-setup.exe.part";

// An unsigned decimal number with an optional leading "+", nothing else.
std::optional<std::uint64_t> range_number(std::string_view text) noexcept {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Only one sign is dropped and the digit parser refuses the rest, so "+5" reads as 5 while "++5"
  // and "+" read as nothing.
  return parse_version_part(text);
}

bool loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

}  // namespace

std::optional<std::string> installer_file_name(std::string_view version) {
  if (!parse_triple(version)) return std::nullopt;
  return std::string(kPrefix).append(version).append(kInstallerSuffix);
}

std::optional<std::string> partial_file_name(std::string_view version) {
  if (!parse_triple(version)) return std::nullopt;
  return std::string(kPrefix).append(version).append(kPartialSuffix);
}

std::optional<Version> update_file_version(std::string_view file_name) noexcept {
  if (!file_name.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = file_name.substr(kPrefix.size());
  // At most one suffix can match, since only the partial one ends in ".part".
  // "Quorvane_1.2.3_x64-setup.exe.part" leaves "1.2.3" for the strict triple.
  if (rest.ends_with(kPartialSuffix)) {
    rest.remove_suffix(kPartialSuffix.size());
  } else if (rest.ends_with(kInstallerSuffix)) {
    rest.remove_suffix(kInstallerSuffix.size());
  } else {
    return std::nullopt;
  }
  return parse_triple(rest);
}

AnswerClass classify_status(std::uint16_t status) noexcept {
  if (status == 200) return AnswerClass::Whole;
  if (status == 206) return AnswerClass::Partial;
  if (status == 408 || status == 429 || (status >= 500 && status <= 599)) return AnswerClass::Transient;
  if (status == 416) return AnswerClass::Invalid;
  return AnswerClass::Refused;
}

std::optional<std::uint64_t> accepted_range_total(const std::optional<std::string>& content_range,
                                                  std::uint64_t offset) noexcept {
  if (!content_range) return std::nullopt;
  std::string_view text = qv::text::trim(*content_range);
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  const std::size_t dash = text.find('-');
  const std::size_t slash = text.find('/');
  // The order check also keeps the length slash - dash - 1 below from wrapping round.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto start = range_number(text.substr(0, dash));
  const auto end = range_number(text.substr(dash + 1, slash - dash - 1));
  const auto total = range_number(text.substr(slash + 1));
  if (!start || !end || !total) return std::nullopt;
  // The range must start at the offset and run to the last byte: at offset 500, "bytes
  // 500-999/1000" gives 1000, while "bytes 500-899/1000" is refused. Testing end against total
  // first refuses a total of 0 before the subtraction could wrap.
  if (*start != offset || *end < *start || *end >= *total || *end != *total - 1) return std::nullopt;
  return total;
}

bool download_url_allowed(std::string_view url, bool loopback_http_allowed) {
  const auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return false;
  // Boost.URL reads "http://127.0.0.1.evil.example/" as host 127.0.0.1 and path ".evil.example/";
  // a path after an authority always starts with "/", so such a split is refused.
  if (!parsed->encoded_path().empty() && !parsed->encoded_path().starts_with('/')) return false;
  if (parsed->scheme_id() == boost::urls::scheme::https) return true;
  return loopback_http_allowed && parsed->scheme_id() == boost::urls::scheme::http &&
         loopback_host(parsed->encoded_host());
}

bool ProgressGate::should_report(std::uint64_t written, std::optional<std::uint64_t> total) noexcept {
  if (!total) return true;
  // written * 100 / total in 128 bits, so sizes near the 64-bit limit do not overflow.
  __extension__ using Wide = unsigned __int128;
  // The max avoids dividing by zero for an empty file. Percentages round down: 1999 of 200000
  // bytes is 0, 2000 is 1.
  const auto percent = static_cast<std::uint64_t>(Wide{written} * 100 / std::max<std::uint64_t>(*total, 1));
  if (last_percent_ == percent) return false;
  last_percent_ = percent;
  return true;
}

}  // namespace qv::updates_core
