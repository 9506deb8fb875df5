// qv/local_api/overlay_snapshot.hpp - the document an overlay page renders, and its two routes.
//
// `overlay_snapshot` assembles, with keys sorted at every depth: the overlay's fields from the
// overlay source, its count held to 1..10, the live's state, the clock's `now_ms`, the round and
// the source views of `render_sources`, and `entries` (the first `count` rows of `data.board.top`).
// GET "/v1/overlays/{id}" answers it, or 404 COMMON_NOT_FOUND {"reason": "overlay_not_found"};
// "/v1/overlays/{id}/ws" sends it on open and after every change of the overlay runtime (changes
// folded for 250 ms), 20 ms after a running timer's end, and after every 30 s ping; an unchanged
// text is not sent again. The socket closes 4404 "overlay_not_found" when the overlay goes and
// 1001 "going_away" when the server stops. The upgrade is refused 403 ORIGIN_FORBIDDEN when the
// request names an Origin other than this server's own two and the overlay CDN's: a WebSocket is
// outside CORS, and the snapshots carry viewers' names and pictures. `{id}` is an unsigned 32-bit
// decimal with an optional "+"; anything else is answered 400.
//
// Lives on: the server's tasks; one task per overlay WebSocket session.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qv/json/value.hpp"
#include "qv/local_api/router.hpp"

namespace qv::local_api {

class LocalApiState;

inline constexpr std::int64_t kOverlayFoldMs = 250;
inline constexpr std::int64_t kOverlayTimerSlackMs = 20;
inline constexpr std::int64_t kOverlayPingMs = 30'000;

[[nodiscard]] std::optional<json::Value> overlay_snapshot(LocalApiState& state, std::uint32_t id);

// "7" and "+7" read 7; none for anything else or a value past the u32 range.
[[nodiscard]] std::optional<std::uint32_t> parse_overlay_id(std::string_view text);

[[nodiscard]] Handler overlay_get_handler(LocalApiState& state);
[[nodiscard]] Handler overlay_ws_handler(LocalApiState& state);

}  // namespace qv::local_api
