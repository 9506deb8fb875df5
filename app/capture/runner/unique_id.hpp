// capture/runner/unique_id.hpp - the TikTok handle as a user types it, made ready for capture.
//
// White space around it and one leading "@" are dropped; what remains must be 2 to 24 ASCII
// letters, digits, "_" or "." and is kept in its case.
//
// Lives on: any thread (pure function).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::app::capture {

// Whether `text` is a handle as it stands: 2 to 24 ASCII letters, digits, "_" or ".".
[[nodiscard]] bool is_handle(std::string_view text);

// The handle, or nothing when it is not one ("invalid_unique_id").
[[nodiscard]] std::optional<std::string> normalize_unique_id(std::string_view typed);

}  // namespace qv::app::capture
