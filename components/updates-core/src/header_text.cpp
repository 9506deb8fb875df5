// qv/updates_core/header_text.cpp - the header value rule.
#include "qv/updates_core/header_text.hpp"

#include <algorithm>

namespace qv::updates_core {

// Accepts tabs and printable ASCII only, so line breaks, DEL and UTF-8 bytes are refused; an empty
// value passes.
bool header_text_acceptable(std::string_view value) noexcept {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

}  // namespace qv::updates_core
