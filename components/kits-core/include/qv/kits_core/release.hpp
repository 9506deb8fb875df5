// qv/kits_core/release.hpp - checks of a published kit release and of a package against it.
//
// `check_release` runs before anything is downloaded: target, the game's platform, version, size,
// digest form and the download URL, in that order. `check_manifest_matches` runs after the package
// is read: the manifest must be the game's, of the release's version and target, and carry the
// catalogue's slug (the slug names the kit's folder and its web address, so a package may not
// claim another game's).
//
// Lives on: any thread (pure functions).
// Errors: qv::kits_core::KitError (ReleaseInvalid, UrlNotAllowed, ManifestMismatch).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "qv/kits_core/checks.hpp"
#include "qv/kits_core/error.hpp"
#include "qv/kits_core/manifest.hpp"

namespace qv::kits_core {

// The values of a published release that the checks read.
struct ReleaseValues {
  std::string target;
  std::string version;
  std::uint64_t size_bytes = 0;
  std::string sha256;
  std::string url;
};

// The release's target, or the first failure:
//   ReleaseInvalid "target"      the target is not gtav, fivem or web;
//   ReleaseInvalid "platform"    web needs the platform "web", gtav and fivem need "gta";
//   ReleaseInvalid "version"     not a kit version;
//   ReleaseInvalid "size_bytes"  not 1 to 94371840;
//   ReleaseInvalid "sha256"      not 64 lower-case hex digits;
//   UrlNotAllowed                the URL does not start with `kits_prefix` (the kit CDN's HTTPS
//                                origin and "/kits/") followed by at least one character, or that
//                                rest has an empty, "." or ".." segment or a character other than
//                                ASCII letters, digits, "-", ".", "_" and "/".
[[nodiscard]] std::expected<KitTarget, KitError> check_release(const ReleaseValues& release, std::string_view platform,
                                                               std::string_view kits_prefix);

// ManifestMismatch with the first item that differs: "game_id", "version" (exact text), "target"
// (its text), then "slug" (the catalogue's slug).
[[nodiscard]] std::expected<void, KitError> check_manifest_matches(const KitManifest& manifest,
                                                                   std::string_view game_id,
                                                                   std::string_view version,
                                                                   std::string_view target,
                                                                   std::string_view catalogue_slug);

}  // namespace qv::kits_core
