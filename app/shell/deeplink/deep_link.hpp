// shell/deeplink/deep_link.hpp - checking a "quorvane://" link and naming the screen it opens.
//
// A link is at most 64 bytes, begins with "quorvane://" in any ASCII case, and names one route
// ("inicio", the home screen, or "cuenta", the account screen), exactly and in lower case, with
// at most one trailing "/". The checks run in this order, and the first one that fails names the
// rejection: "too_long", "scheme", "target" (empty route), "extra" (any of "?#@:/" in the
// route), "target" (not a route name).
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

namespace qv::app::shell {

inline constexpr std::size_t kMaxDeepLinkBytes = 64;
inline constexpr std::string_view kDeepLinkPrefix = "quorvane://";

enum class Route : std::uint8_t { Inicio, Cuenta };
enum class DeepLinkRejection : std::uint8_t { TooLong, Scheme, Target, Extra };

// "inicio", "cuenta".
[[nodiscard]] std::string_view route_name(Route route) noexcept;
// "too_long", "scheme", "target", "extra".
[[nodiscard]] std::string_view rejection_reason(DeepLinkRejection rejection) noexcept;

[[nodiscard]] std::expected<Route, DeepLinkRejection> check_deep_link(std::string_view url);

}  // namespace qv::app::shell
