// qv/voice_chat/links.hpp - recognising links in chat words.
#pragma once

#include <string_view>

namespace qv::voice_chat {

// A word that is a web address: a scheme, "www.", "://" inside, or a bare domain with one of
// the known top-level domains. Quotes, parentheses and angle brackets around it are ignored.
[[nodiscard]] bool is_link(std::string_view word);

}  // namespace qv::voice_chat
