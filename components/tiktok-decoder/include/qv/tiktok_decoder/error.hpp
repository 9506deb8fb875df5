// qv/tiktok_decoder/error.hpp - errors of the webcast decoder.
//
// Reading a frame fails in one of two ways: its Protocol Buffers bytes break the wire rules, or its
// gzip payload does not inflate (including a payload that inflates beyond the size cap). The
// message text is the display text, ": " and the detail: "protobuf inválido: varint demasiado
// largo", "gzip inválido: más de 16777216 bytes descomprimidos".
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::tiktok_decoder {

// Values are only ever appended.
enum class Code : std::uint8_t {
  InvalidProtobuf,
  InvalidGzip,
};

// Stable upper-case code: "DECODER_INVALID_PROTOBUF", "DECODER_INVALID_GZIP".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people: "protobuf inválido", "gzip inválido".
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code;
  // What failed, in Spanish; never a copy of the input bytes.
  std::string detail;

  // The display text, then ": " and the detail when there is one.
  [[nodiscard]] std::string message() const;
};

}  // namespace qv::tiktok_decoder
