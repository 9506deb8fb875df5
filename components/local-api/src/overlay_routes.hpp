// overlay_routes.hpp - what the two overlay snapshot routes share.
//
// Lives on: the server's tasks.
#pragma once

#include <cstdint>
#include <expected>

#include "qv/local_api/router.hpp"

namespace qv::local_api {

// The path's overlay id, or the 400 answer.
[[nodiscard]] std::expected<std::uint32_t, Response> overlay_id_param(const PathParams& params);
// 404 COMMON_NOT_FOUND {"reason": "overlay_not_found"}.
[[nodiscard]] Response overlay_not_found();

}  // namespace qv::local_api
