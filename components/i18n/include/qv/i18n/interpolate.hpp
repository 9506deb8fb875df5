// qv/i18n/interpolate.hpp - filling the "{{name}}" placeholders of a text.
//
// Placeholders are read from left to right: "{{", a name (white space around it is ignored),
// "}}". A placeholder whose name has a value is replaced by the value; any other placeholder
// stays as written, braces included, and so does a "{{" that no "}}" follows. Values are not
// scanned again, so a value holding "{{x}}" is copied as it is.
//
// Lives on: any thread (pure function).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace qv::i18n {

// One placeholder value. The views must outlive the call they are passed to.
struct Var {
  std::string_view name;
  std::string_view value;
};

// With no values the text comes back unchanged. When a name is given twice the first value wins.
[[nodiscard]] std::string interpolate(std::string_view text, std::span<const Var> vars);
[[nodiscard]] std::string interpolate(std::string_view text, std::initializer_list<Var> vars);

}  // namespace qv::i18n
