// ws_text_frame.hpp - a server's WebSocket text frame, as the events session's writer sends it.
//
// One final frame per message, unmasked (a server never masks), without extensions: the header's
// two bytes, then the length in 16 or 64 bits when it does not fit in 7, then the payload.
#pragma once

#include <string>
#include <string_view>

namespace qv::local_api {

// Appends the frame carrying `payload` as one whole text message to `wire`.
void append_text_frame(std::string& wire, std::string_view payload);

}  // namespace qv::local_api
