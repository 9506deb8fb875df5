// qv/text/utf8.hpp - UTF-8 checking, lossy decoding, counting, cutting and iteration.
//
// Bytes are read in units: a well-formed scalar, or one maximal ill-formed subpart (the longest
// start of a well-formed sequence that the next byte does not continue, or a single byte that
// cannot start one). Each ill-formed unit stands for one U+FFFD, as the Unicode standard and the
// WHATWG Encoding standard recommend: "\xF0\x9F\x98" is one U+FFFD, "\xC0\xAF" two, the
// surrogate "\xED\xA0\x80" three. Counting, cutting and iterating use the same units, so they agree
// with `to_utf8_lossy` on any input and never split a scalar.
//
// Lives on: any thread (stateless).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace qv::text {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One unit read at a byte offset.
struct DecodedScalar {
  char32_t scalar;     // the scalar, or U+FFFD for an ill-formed unit
  std::size_t length;  // bytes taken, 1 to 4
  bool valid;          // false for an ill-formed unit
};

// Reads the unit that starts at `offset`. Precondition: offset < bytes.size().
[[nodiscard]] DecodedScalar decode_utf8(std::string_view bytes, std::size_t offset) noexcept;

[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// The bytes with every ill-formed unit replaced by U+FFFD; valid input comes back unchanged.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a scalar; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t scalar);

// Number of units (scalars for valid UTF-8).
[[nodiscard]] std::size_t scalar_count(std::string_view text) noexcept;

// The longest prefix holding at most `max_scalars` units.
[[nodiscard]] std::string_view truncate_scalars(std::string_view text, std::size_t max_scalars) noexcept;

// The longest prefix of at most `max_bytes` bytes that ends on a unit boundary.
[[nodiscard]] std::string_view truncate_bytes(std::string_view text, std::size_t max_bytes) noexcept;

// Forward iteration over the units of a text, yielding scalars (U+FFFD for ill-formed units):
// `for (char32_t c : qv::text::code_points(text))`. The text must outlive the range.
class CodePointIterator {
 public:
  using iterator_concept = std::forward_iterator_tag;
  using iterator_category = std::input_iterator_tag;
  using value_type = char32_t;
  using difference_type = std::ptrdiff_t;

  CodePointIterator() = default;
  CodePointIterator(std::string_view text, std::size_t offset) noexcept : text_(text), offset_(offset) {
    read();
  }

  [[nodiscard]] char32_t operator*() const noexcept { return unit_.scalar; }
  // Byte offset of the current unit and the unit itself.
  [[nodiscard]] std::size_t offset() const noexcept { return offset_; }
  [[nodiscard]] const DecodedScalar& unit() const noexcept { return unit_; }

  CodePointIterator& operator++() noexcept {
    offset_ += unit_.length;
    read();
    return *this;
  }
  CodePointIterator operator++(int) noexcept {
    CodePointIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const CodePointIterator& a, const CodePointIterator& b) noexcept {
    return a.offset_ == b.offset_;
  }

 private:
  void read() noexcept {
    unit_ = offset_ < text_.size() ? decode_utf8(text_, offset_) : DecodedScalar{0, 0, true};
  }

  std::string_view text_;
  std::size_t offset_ = 0;
  DecodedScalar unit_{0, 0, true};
};

class CodePoints {
 public:
  explicit CodePoints(std::string_view text) noexcept : text_(text) {}
  [[nodiscard]] CodePointIterator begin() const noexcept { return {text_, 0}; }
  [[nodiscard]] CodePointIterator end() const noexcept { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

[[nodiscard]] inline CodePoints code_points(std::string_view text) noexcept { return CodePoints(text); }

}  // namespace qv::text
