// qv/updates_core/release_document.hpp - reading the release endpoint's document.
//
//   {"version": "0.1.45000", "pub_date": "2026-03-01T12:00:00Z", "notes": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 minisign file>"}}}
//
// The release is offered only when its version (a strict triple) is above the running one. Every
// refusal carries the reason it surfaces as and a description for the log: a document that is not
// such an object, a bad version, date or URL is `server`; no entry for this platform is
// `unsupported_platform`; a signature that is not Base64 of a minisign signature is `signature`.
//
// Lives on: any thread (pure function).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "qv/updates_core/release.hpp"
#include "qv/updates_core/update_state.hpp"
#include "qv/updates_core/version.hpp"

namespace qv::updates_core {

inline constexpr std::string_view kReleasePlatform = "linux-x86_64";

struct CheckFailure {
  UpdateFailure reason = UpdateFailure::Server;
  std::string description;

  friend bool operator==(const CheckFailure&, const CheckFailure&) = default;
};

// The release when it is newer than `running`, none when it is not.
[[nodiscard]] std::expected<std::optional<ReleaseInfo>, CheckFailure> read_release_document(std::string_view text,
                                                                                            const Version& running);

}  // namespace qv::updates_core
