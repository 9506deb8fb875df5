// qv/voice_core/utf8_trim.hpp - trimming of Unicode white space, for tag and id parsing.
#pragma once

#include <string_view>

namespace qv::voice_core {

// The text without leading and trailing Unicode White_Space characters.
[[nodiscard]] std::string_view trim_unicode_space(std::string_view text);

}  // namespace qv::voice_core
