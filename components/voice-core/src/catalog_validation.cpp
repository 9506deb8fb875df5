// qv/voice_core/catalog_validation.cpp - catalogue file checks, names, texts, tags and versions.
#include "qv/voice_core/catalog_validation.hpp"

#include "qv/text/unicode.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/deployment.hpp"

#include <algorithm>
#include <charconv>

namespace qv::voice_core {
namespace {

// Checks catalogue entries field by field and supplies the default policy they are checked
// against. validate_catalog_file runs the checks in a fixed order and stops at the first failure,
// reporting a field path and a short code. The address check is layered: characters first, then
// scheme, host and, on the model hub, repository and revision. The remaining functions judge file
// names, texts, language tags and versions on their own and keep no state.
constexpr std::size_t kMaxIdBytes = 64;
constexpr std::size_t kMaxFileBytes = 128;
constexpr std::size_t kMaxUrlBytes = 512;
constexpr std::size_t kMaxLicenseBytes = 64;
constexpr std::size_t kMaxAttributionBytes = 512;
// This is 2^31 bytes, or 2 GiB. The limit is inclusive, because validate_catalog_file refuses only
// sizes above it.
constexpr std::uint64_t kMaxCatalogFileBytes = 2147483648ULL;
constexpr std::uint32_t kMaxPort = 65535;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// Length must match exactly and capitals are refused, so equal hashes also compare equal as text.
// Callers ask for 64 digits for a SHA-256 and 40 for a revision.
bool is_hex_of(std::string_view text, std::size_t length) {
  return text.size() == length && std::ranges::all_of(text, is_lower_hex);
}

bool is_safe_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  // The first character is held to a narrower set than the rest, so an id cannot start with '-',
  // '.' or '_'.
  if (!is_lower(id.front()) && !is_digit(id.front())) return false;
  return std::ranges::all_of(id, [](char c) { return is_lower(c) || is_digit(c) || c == '-' || c == '.' || c == '_'; });
}

// Check 3 and 4: printable ASCII, no '\\', '#', '@' and no ".." piece between '/' or '?'.
std::optional<std::string_view> url_characters_issue(std::string_view url) {
  if (url.size() > kMaxUrlBytes) return "url_chars";
  // Excludes the space (32) as well as control characters. Bytes from 0x80 up fail whether char is
  // signed, where they are negative, or unsigned, where they exceed 126.
  if (!std::ranges::all_of(url, [](char c) { return c >= 33 && c <= 126; })) return "url_chars";
  if (url.find_first_of("\\#@") != std::string_view::npos) return "url_unsafe";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = url.find_first_of("/?", start);
    // Compares whole pieces, so "/a/../b" is refused while "/a..b/" passes. The last piece, which
    // has no separator after it, is compared before the loop ends.
    if (url.substr(start, end == std::string_view::npos ? url.npos : end - start) == "..") return "url_unsafe";
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

// "127.0.0.1", "localhost", each with an optional ":" and port up to 65535 (or a colon alone).
bool is_loopback_authority(std::string_view authority) {
  const std::size_t colon = authority.find(':');
  // Without a colon the count is npos, and substr then yields the whole authority.
  const std::string_view host = authority.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost") return false;
  if (colon == std::string_view::npos) return true;
  const std::string_view port = authority.substr(colon + 1);
  if (port.empty()) return true;
  // At most five digits means at most 99999, which fits the 32-bit value, so from_chars below
  // cannot overflow. A port such as 70000 gets through here and is refused by the final
  // comparison.
  if (!std::ranges::all_of(port, is_digit) || port.size() > 5) return false;
  std::uint32_t value = 0;
  std::from_chars(port.data(), port.data() + port.size(), value);
  return value <= kMaxPort;
}

// Check 8: owner "/" name "/resolve/" revision "/" file on the model hub.
bool hub_path_allowed(std::string_view path, const CatalogPolicy& policy, bool pin) {
  // The path arrives without its leading slash. Four slashes are required; whatever follows the
  // fourth is the file part, further slashes included.
  const std::size_t owner_end = path.find('/');
  if (owner_end == std::string_view::npos) return false;
  const std::size_t name_end = path.find('/', owner_end + 1);
  if (name_end == std::string_view::npos) return false;
  const std::size_t resolve_end = path.find('/', name_end + 1);
  if (resolve_end == std::string_view::npos) return false;
  const std::size_t revision_end = path.find('/', resolve_end + 1);
  if (revision_end == std::string_view::npos) return false;
  const std::string_view repository = path.substr(0, name_end);
  const std::string_view owner = path.substr(0, owner_end);
  const std::string_view name = path.substr(owner_end + 1, name_end - owner_end - 1);
  const std::string_view resolve = path.substr(name_end + 1, resolve_end - name_end - 1);
  const std::string_view revision = path.substr(resolve_end + 1, revision_end - resolve_end - 1);
  const std::string_view file = path.substr(revision_end + 1);
  if (owner.empty() || name.empty() || resolve != "resolve" || !is_hex_of(revision, 40) || file.empty()) return false;
  // An allowed repository is accepted at any 40-digit revision. A pinned one needs both the pin
  // argument and its exact revision.
  if (std::ranges::find(policy.allowed_repositories, repository) != policy.allowed_repositories.end()) return true;
  if (!pin) return false;
  return std::ranges::any_of(policy.pinned_repositories,
                             [&](const auto& pinned) { return pinned.first == repository && pinned.second == revision; });
}

std::optional<std::string_view> url_issue(std::string_view url, const CatalogPolicy& policy, bool pin) {
  if (auto issue = url_characters_issue(url)) return issue;
  constexpr std::string_view kHttps = "https://";
  constexpr std::string_view kHttp = "http://";
  const bool https = url.starts_with(kHttps);
  if (!https && !(policy.allow_loopback_http && url.starts_with(kHttp))) return "url_not_https";
  const std::string_view rest = url.substr(https ? kHttps.size() : kHttp.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size()) return "url_no_path";
  const std::string_view host = rest.substr(0, slash);
  const std::string_view path = rest.substr(slash + 1);
  // Plain http gets here only when the policy allows loopback. It returns before the host and
  // repository lists, which apply to https alone.
  if (!https) {
    if (!is_loopback_authority(host)) return "url_host_not_allowed";
    return std::nullopt;
  }
  // The host is compared as exact text, port included: "host:443" does not match a listed "host".
  if (std::ranges::find(policy.allowed_hosts, host) == policy.allowed_hosts.end()) return "url_host_not_allowed";
  // Repository rules apply to the model hub only; other allowed hosts may serve any path that
  // passed the checks above.
  if (host == deployment().hub_host && !hub_path_allowed(path, policy, pin)) return "url_repo_not_allowed";
  return std::nullopt;
}

}  // namespace

CatalogPolicy default_catalog_policy() {
  const Deployment& data = deployment();
  CatalogPolicy policy;
  policy.allowed_hosts = {std::string(data.hub_host), std::string(data.cdn_host)};
  policy.allowed_repositories = {std::string(data.speech.name), std::string(data.asr.name)};
  // Processing repositories go into the pinned list, not the allowed one, so their files pass only
  // when the caller sets pin and the revision is the built-in one.
  for (const BuiltinFile& row : builtin_processing_files()) policy.pinned_repositories.emplace_back(row.repository, row.revision);
  policy.max_size = kMaxCatalogFileBytes;
  policy.max_entries = 1024;
  policy.allow_loopback_http = false;
  return policy;
}

// Returns the first failed check, with the field appended to the prefix: prefix "models[0]" and a
// wrong hash give "models[0].sha256" and "bad_sha256".
std::expected<void, CatalogFileIssue> validate_catalog_file(const CatalogFile& entry, std::string_view prefix,
                                                            const CatalogPolicy& policy, bool pin) {
  const auto issue = [&](std::string_view field, std::string_view code) {
    return std::unexpected(CatalogFileIssue{std::string(prefix) + "." + std::string(field), std::string(code)});
  };
  if (!is_safe_id(entry.id)) return issue("id", "unsafe_id");
  if (!is_safe_file_name(entry.file)) return issue("file", "unsafe_file");
  if (auto code = url_issue(entry.url, policy, pin)) return issue("url", *code);
  if (!is_hex_of(entry.sha256, 64)) return issue("sha256", "bad_sha256");
  if (entry.size == 0 || entry.size > policy.max_size) return issue("size", "size_out_of_range");
  if (!is_clean_text(entry.license, kMaxLicenseBytes)) return issue("license", "bad_text");
  // is_clean_text refuses blank text, so both licence and attribution are mandatory.
  if (!is_clean_text(entry.attribution, kMaxAttributionBytes)) return issue("attribution", "bad_text");
  return {};
}

bool is_safe_file_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileBytes) return false;
  if (name.front() == '.' || name.front() == '-') return false;
  // Stricter than the address check: two dots in a row are refused anywhere, even in "a..b".
  if (name.find("..") != std::string_view::npos) return false;
  // Names ending in ".part" or ".ok" are refused whatever comes before, so "model.gguf.part" fails
  // although its characters are all allowed.
  if (name.size() > 2 && (name.ends_with(".part") || name.ends_with(".ok"))) return false;
  return std::ranges::all_of(name, [](char c) {
    return is_lower(c) || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '.' || c == '_';
  });
}

bool is_clean_text(std::string_view text, std::size_t max_bytes) {
  // The limit counts bytes, not characters, and includes surrounding white space; trimming serves
  // only to detect blank text.
  if (text.size() > max_bytes || text::trim(text).empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Tabs and line breaks fall below 0x20, so accepted text is a single line.
    if (byte < 0x20 || byte == 0x7F) return false;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

// Takes a primary part of two or three lower-case letters and at most one subtag: "pt-br" passes,
// "pt-BR" fails on case, and "zh-hans-cn" fails because the second dash lands inside the subtag.
bool is_valid_lang_tag(std::string_view tag) {
  const std::size_t dash = tag.find('-');
  const std::string_view primary = tag.substr(0, dash);
  if (primary.size() < 2 || primary.size() > 3 || !std::ranges::all_of(primary, is_lower)) return false;
  if (dash == std::string_view::npos) return true;
  const std::string_view sub = tag.substr(dash + 1);
  if (sub.empty()) return true;
  return sub.size() >= 2 && sub.size() <= 8 && std::ranges::all_of(sub, [](char c) { return is_lower(c) || is_digit(c); });
}

// Yields one to four numbers: " 1.4.0 " gives 1, 4, 0. Nothing is returned for an empty piece
// ("1..2"), a non-digit or a fifth number.
std::optional<std::vector<std::uint64_t>> parse_min_agent_version(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  std::vector<std::uint64_t> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = trimmed.find('.', start);
    std::string_view piece = trimmed.substr(start, end == std::string_view::npos ? trimmed.npos : end - start);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty() || !std::ranges::all_of(piece, is_digit)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [ptr, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A number too large for 64 bits is reported by from_chars as an error and rejects the whole
    // version.
    if (error != std::errc() || ptr != piece.data() + piece.size()) return std::nullopt;
    numbers.push_back(value);
    if (numbers.size() > 4) return std::nullopt;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return numbers;
}

// Cuts at the first '-' or '+': "1.4.0-beta+7" becomes "1.4.0". With neither present, the whole
// text is kept.
std::string version_core(std::string_view version) { return std::string(version.substr(0, version.find_first_of("-+"))); }

// A narrower check than validate_catalog_file: it needs no policy and looks only at the file name,
// the hash and a non-zero size. The address, the size limit and the texts are not examined.
std::expected<void, VoiceError> check_file_entry(const CatalogFile& entry) {
  if (!is_safe_file_name(entry.file)) {
    return std::unexpected(VoiceError(Code::InvalidInput, "nombre de archivo inválido: " + quote_text(entry.file)));
  }
  if (!is_hex_of(entry.sha256, 64) || entry.size == 0) {
    return std::unexpected(VoiceError(Code::InvalidInput, "sha256 o tamaño inválido en " + entry.id));
  }
  return {};
}

}  // namespace qv::voice_core
