// qv/kits_core/release.cpp - release checks and the package-to-release match.
#include "qv/kits_core/release.hpp"

#include <algorithm>

namespace qv::kits_core {
namespace {

// Checks a release's published values, then, in a separate call, whether a package's manifest
// agrees with that release. Both checks stop at the first field that fails and name it in the
// error, so their order decides what is reported. A download URL must extend the given prefix with
// a plain path, which url_allowed tests character by character and then segment by segment.
bool is_url_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '/';
}

// An empty prefix allows nothing, and the prefix alone is not enough. The character set leaves out
// "%", "?", "#" and ":", so the rest can hold no escape, query or fragment. With a prefix ending
// in "/kits/", the rest "a/b.zip" passes, while "a//b.zip" and "../b.zip" fail.
bool url_allowed(std::string_view url, std::string_view prefix) {
  if (prefix.empty() || !url.starts_with(prefix) || url.size() == prefix.size()) return false;
  const std::string_view rest = url.substr(prefix.size());
  for (char c : rest) {
    if (!is_url_char(c)) return false;
  }
  std::size_t start = 0;
  // With <= a trailing slash is caught: for "a/" the second round starts at 2, the size, and finds
  // an empty segment.
  while (start <= rest.size()) {
    const std::size_t slash = std::min(rest.find('/', start), rest.size());
    const std::string_view segment = rest.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = slash + 1;
  }
  return true;
}

}  // namespace

std::expected<KitTarget, KitError> check_release(const ReleaseValues& release, std::string_view platform,
                                                 std::string_view kits_prefix) {
  const auto invalid = [](std::string_view item) { return std::unexpected(KitError::of(Code::ReleaseInvalid, item)); };
  const std::optional<KitTarget> target = parse_target(release.target);
  if (!target) return invalid("target");
  // The web target belongs to platform "web"; the other targets belong to "gta".
  if (platform != (*target == KitTarget::Web ? "web" : "gta")) return invalid("platform");
  if (!parse_kit_version(release.version)) return invalid("version");
  if (release.size_bytes < 1 || release.size_bytes > kMaxKitFileBytes) return invalid("size_bytes");
  if (!is_sha256_hex(release.sha256)) return invalid("sha256");
  // A refused URL has its own code, apart from the ReleaseInvalid of the other fields.
  if (!url_allowed(release.url, kits_prefix)) return std::unexpected(KitError::of(Code::UrlNotAllowed));
  return *target;
}

// Comparisons are exact, with no folding of case or version forms. The slug is held against the
// catalogue's.
std::expected<void, KitError> check_manifest_matches(const KitManifest& manifest, std::string_view game_id,
                                                     std::string_view version, std::string_view target,
                                                     std::string_view catalogue_slug) {
  const auto mismatch = [](std::string_view item) {
    return std::unexpected(KitError::of(Code::ManifestMismatch, item));
  };
  if (manifest.game_id != game_id) return mismatch("game_id");
  if (manifest.version != version) return mismatch("version");
  if (target_text(manifest.target) != target) return mismatch("target");
  if (manifest.slug != catalogue_slug) return mismatch("slug");
  return {};
}

}  // namespace qv::kits_core
