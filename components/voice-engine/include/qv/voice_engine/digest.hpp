// qv/voice_engine/digest.hpp - the SHA-256 of bytes in memory, as the catalogue writes digests.
//
// Lives on: any thread (pure function).
#pragma once

#include <string>
#include <string_view>

namespace qv::voice_engine {

// 64 lower-case hex digits.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

}  // namespace qv::voice_engine
