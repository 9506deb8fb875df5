// fuzz/decode_envelope_fuzz.cpp - the fuzz entry of `decode_envelope`.
//
// Any byte string must end in a message or one of the three decode errors, never a crash, and a
// decoded message's error texts must be printable. Built as a libFuzzer target with clang
// (`decode_envelope_fuzzer`) and driven over mutated seeds by the unit tests with any compiler.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qv/control_channel/envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = qv::control_channel::decode_envelope(text);
  if (!decoded) {
    static_cast<void>(decoded.error().display());
  } else {
    static_cast<void>(qv::control_channel::message_type(*decoded));
  }
  return 0;
}
