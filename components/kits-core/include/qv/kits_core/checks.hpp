// qv/kits_core/checks.hpp - the small text checks of kits: targets, game ids, slugs, versions,
// digests, and the rules every file path of a kit obeys.
//
// Path rules, checked in this order on one path (the first broken rule is the reason):
//   Absolute      starts with "/" or "\", or a drive ("C:/", "c:\")
//   TooLong       more than 200 bytes
//   Empty         empty, or an empty component (doubled or trailing "/")
//   DotSegment    a component "." or ".."
//   BadChar       a byte other than ASCII letters, digits, "-", ".", "_" and "/"
//   ReservedName  a component whose part before its first "." is, in upper case, CON, PRN, AUX, NUL,
//                 COM1-COM9 or LPT1-LPT9
//   TooDeep       more than 8 components
// and, over a list, Duplicate: a path equal to an earlier one in ASCII lower case (kits must install
// alike on file systems that ignore case).
//
// Lives on: any thread (pure functions).
// Errors: qv::kits_core::KitError (InvalidPath) from check_kit_paths.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qv/kits_core/error.hpp"

namespace qv::kits_core {

// Where a kit goes; its text form is "gtav", "fivem" or "web". Stored: only ever appended.
enum class KitTarget : std::uint8_t { Gtav, Fivem, Web };

// Exactly "gtav", "fivem", "web" (case-sensitive).
[[nodiscard]] std::optional<KitTarget> parse_target(std::string_view text) noexcept;
[[nodiscard]] std::string_view target_text(KitTarget target) noexcept;

// An outside component a kit needs: "scripthookv", "shvdn3", "fivem-server".
enum class Requirement : std::uint8_t { ScriptHookV, Shvdn3, FivemServer };

inline constexpr std::size_t kMaxPathBytes = 200;
inline constexpr std::size_t kMaxPathComponents = 8;
inline constexpr std::uint64_t kMaxKitFileBytes = 94371840;  // 90 MiB, also the largest package

// Lower-case canonical UUID text: hex groups of 8, 4, 4, 4 and 12 joined by "-".
[[nodiscard]] bool is_game_id(std::string_view text) noexcept;
// 3 to 64 bytes of a-z and 0-9 groups joined by single "-".
[[nodiscard]] bool is_slug(std::string_view text) noexcept;
// Exactly 64 lower-case hexadecimal digits.
[[nodiscard]] bool is_sha256_hex(std::string_view text) noexcept;
// Exactly 40 lower-case hexadecimal digits.
[[nodiscard]] bool is_git_commit(std::string_view text) noexcept;

// At most 32 bytes, three "."-separated runs of decimal digits that fit 64 bits, no leading zero
// except "0" itself: "1.0.12" gives {1, 0, 12}; "1.02.0", "1.0", "1.0.0.1" and "v1.0.0" give none.
[[nodiscard]] std::optional<std::array<std::uint64_t, 3>> parse_kit_version(std::string_view text) noexcept;

// The first path rule (Absolute to TooDeep) that `path` breaks, or none.
[[nodiscard]] std::optional<PathReason> check_kit_path(std::string_view path) noexcept;

// Every path by check_kit_path in order, then Duplicate against the earlier ones; the first
// failure gives InvalidPath with that path.
[[nodiscard]] std::expected<void, KitError> check_kit_paths(std::span<const std::string> paths);

// ASCII lower case (other bytes unchanged).
[[nodiscard]] std::string ascii_lower(std::string_view text);

}  // namespace qv::kits_core
