// account/services/links_validation.cpp - handle, TikTok id, display name and Roblox id rules.
#include "account/services/links_validation.hpp"

#include <algorithm>
#include <cstddef>

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::account {

namespace {

using platform::AuthError;

// Each rule narrows a view of the input, checks it, and copies the text out only once it has
// passed. The three TikTok rules return the text to use, while validate_roblox_user_id only
// accepts or refuses. Every refusal goes through invalid, which pairs a Validation error with the
// key of the failed rule.
constexpr std::string_view kProfileMarker = "tiktok.com/";
constexpr std::size_t kMinHandleBytes = 2;
constexpr std::size_t kMaxHandleBytes = 24;
constexpr std::size_t kMaxTikTokIdDigits = 20;
constexpr std::size_t kMaxNicknameScalars = 64;
constexpr std::string_view kMaxRobloxId = "9223372036854775807";  // 2^63 - 1

std::unexpected<AuthError> invalid(std::string_view key) {
  return std::unexpected(AuthError{AuthError::Validation{std::string(key), std::nullopt}});
}

// A plain range test does not depend on the locale and is well defined for negative char values,
// so the bytes of non-ASCII characters are refused.
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_handle_byte(char c) noexcept { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '.'; }

// Digits only, at least one, no leading zero, at most `max_digits`.
bool is_decimal_id(std::string_view text, std::size_t max_digits) noexcept {
  if (text.empty() || text.size() > max_digits || text.front() == '0') return false;
  return std::all_of(text.begin(), text.end(), is_digit);
}

}  // namespace

std::expected<std::string, AuthError> normalize_tiktok_handle(std::string_view text) {
  std::string_view handle = text::trim(text);
  if (const std::size_t marker = handle.find(kProfileMarker); marker != std::string_view::npos) {
    handle.remove_prefix(marker + kProfileMarker.size());
    // With no delimiter, find_first_of gives npos and substr keeps the whole rest.
    handle = handle.substr(0, handle.find_first_of("/?#"));
  }
  if (handle.starts_with('@')) handle.remove_prefix(1);

  std::string lowered(handle);
  // Lowering has to come before the byte check, since is_handle_byte accepts no capitals.
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lowered.size() < kMinHandleBytes || lowered.size() > kMaxHandleBytes) return invalid(kHandleInvalidKey);
  if (!std::all_of(lowered.begin(), lowered.end(), is_handle_byte)) return invalid(kHandleInvalidKey);
  return lowered;
}

std::expected<std::optional<std::string>, AuthError> normalize_tiktok_user_id(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view id = text::trim(*text);
  if (id.empty()) return std::nullopt;
  // The id stays text and is not converted, so twenty digits above 2^64 - 1, such as
  // 99999999999999999999, still pass.
  if (!is_decimal_id(id, kMaxTikTokIdDigits)) return invalid(kTikTokIdInvalidKey);
  return std::string(id);
}

std::expected<std::optional<std::string>, AuthError> normalize_nickname(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view name = text::trim(*text);
  if (name.empty()) return std::nullopt;
  // Counts scalars, not bytes: 64 times "é" is 128 bytes and passes.
  if (text::scalar_count(name) > kMaxNicknameScalars) return invalid(kNicknameInvalidKey);
  return std::string(name);
}

std::expected<void, AuthError> validate_roblox_user_id(std::string_view text) {
  // Passing this makes the comparison below valid. "9223372036854775808" has 19 digits and differs
  // only in the last, 8 against 7, so it is refused; any 18-digit id passes without being
  // compared.
  if (!is_decimal_id(text, kMaxRobloxId.size())) return invalid(kRobloxIdInvalidKey);
  // Same length and no leading zero: the byte order is the numeric order.
  if (text.size() == kMaxRobloxId.size() && text > kMaxRobloxId) return invalid(kRobloxIdInvalidKey);
  return {};
}

}  // namespace qv::app::account
