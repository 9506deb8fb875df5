// qv/voice_engine/ascii_text.hpp - ASCII-only case folding for backend and voice names.
#pragma once

#include <string>
#include <string_view>

namespace qv::voice_engine {

// The text with A-Z lowered; every other byte as it is.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace qv::voice_engine
