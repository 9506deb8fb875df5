// overlays/error.hpp - the error of reading an overlay package document.
//
// A manifest or an index that cannot be used fails with one of these codes and the one-line text
// that names the first problem ("manifest: kind repetido"); the text is what the package refresh
// logs. The Spanish display text is for people.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::app::overlays {

// Values are only ever appended.
enum class Code : std::uint8_t {
  ManifestInvalid,  // a package manifest failed its read or its checks
  IndexInvalid,     // a package index failed its read or its schema
};

// Stable upper-case code: "OVERLAYS_MANIFEST_INVALID", "OVERLAYS_INDEX_INVALID".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people ("el paquete de overlays no es válido").
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code;
  // The first problem, "manifest: ..." or "index: ...".
  std::string text;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace qv::app::overlays
