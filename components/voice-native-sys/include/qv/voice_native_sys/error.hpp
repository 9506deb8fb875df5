// qv/voice_native_sys/error.hpp - the error type of the speech engine's native layer.
//
// Every fallible function of the component returns std::expected<T, Error>. A Code has a stable
// upper-case name (for logs and tests) and a Spanish display text (for people). New codes are
// only ever appended at the end of the enum.
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::voice_native_sys {

enum class Code : std::uint32_t {
  Io = 1,                  // the file cannot be opened, measured or mapped
  Truncated = 2,           // a count, length or section runs past the end of the file
  BadMagic = 3,            // the file does not start with "GGUF"
  BadVersion = 4,          // a GGUF version other than 2 or 3
  BadValueType = 5,        // a key/value type id outside 0..12
  NestedArray = 6,         // an array whose elements are arrays
  DuplicateKey = 7,        // the same key twice
  BadAlignment = 8,        // "general.alignment" not a u32 power of two
  BadDims = 9,             // a tensor with 0 or more than 4 dimensions
  ShapeOverflow = 10,      // the element or byte count of a tensor overflows
  BadShape = 11,           // the first dimension is not a whole number of blocks
  UnknownType = 12,        // a tensor type id the runtime does not know
  DuplicateTensor = 13,    // the same tensor name twice
  Misaligned = 14,         // a tensor offset that is not a multiple of the alignment
  TensorOutOfBounds = 15,  // a tensor's bytes end past the end of the file
  MissingKey = 16,         // a getter asked for a key the file does not have
  TypeMismatch = 17,       // a getter asked for a key stored with another type
  EngineInit = 18,             // the speech engine could not build a context
  EngineInvalidArgument = 19,  // an engine call was given invalid arguments
  EngineCompute = 20,          // an engine graph or file write failed
  EngineNoMemory = 21,         // the engine could not allocate a buffer
  EngineCancelled = 22,        // the caller stopped an engine run
};

struct Error {
  Code code = Code::Io;
  std::string detail;       // technical English text: what failed and where
  std::string subject;      // the key, tensor or path concerned; empty when none
  std::uint64_t begin = 0;  // for TensorOutOfBounds: first byte the tensor needs
  std::uint64_t end = 0;    // for TensorOutOfBounds: one past the last byte it needs
  std::uint64_t limit = 0;  // for TensorOutOfBounds and Truncated: the file size
};

// The stable name of a code, for example "QVT_GGUF_TRUNCATED".
[[nodiscard]] std::string_view code_name(Code code);
// The Spanish text shown to a user for a code.
[[nodiscard]] std::string_view display_text(Code code);
// "<code name>: <detail>", for logs.
[[nodiscard]] std::string to_string(const Error& error);

}  // namespace qv::voice_native_sys
