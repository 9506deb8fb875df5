// ws_text_frame.cpp - the frame header of a whole, unmasked text message.
#include "ws_text_frame.hpp"

#include <cstddef>
#include <cstdint>

namespace qv::local_api {

// Appends one frame after whatever wire already holds, which lets write_loop pack several messages
// into a single write.
void append_text_frame(std::string& wire, std::string_view payload) {
  constexpr char kFinalText = static_cast<char>(0x81);
  const std::uint64_t length = payload.size();
  wire.push_back(kFinalText);
  if (length < 126) {
    wire.push_back(static_cast<char>(length));
  } else if (length <= 0xFFFF) {
    // The length follows high byte first: a 300-byte payload gives 126, then 1 and 44.
    wire.push_back(static_cast<char>(126));
    wire.push_back(static_cast<char>(length >> 8));
    wire.push_back(static_cast<char>(length & 0xFF));
  } else {
    wire.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) wire.push_back(static_cast<char>((length >> shift) & 0xFF));
  }
  wire.append(payload);
}

}  // namespace qv::local_api
