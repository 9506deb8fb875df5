// qv/voice_chat/multi_matcher.hpp - Aho-Corasick matcher over many byte patterns.
//
// Reports every occurrence of every pattern, overlapping ones included, as (pattern number,
// start byte, end byte). Bytes are compared exactly; callers fold both sides beforehand. The
// automaton is a dense table over the byte classes that occur in the patterns.
// Lives on: any thread (immutable once built; share it freely).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::voice_chat {

class MultiMatcher {
 public:
  // None when there is no pattern, a pattern is empty, or the automaton would be too large.
  [[nodiscard]] static std::optional<MultiMatcher> build(std::span<const std::string> patterns);

  // Calls on_match(pattern, start, end) for each occurrence, in order of end position; at one end
  // position longer patterns come first.
  template <typename OnMatch>
  void for_each_match(std::string_view text, OnMatch&& on_match) const {
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      state = next_[static_cast<std::size_t>(state) * classes_ + class_of_[static_cast<unsigned char>(text[i])]];
      for (std::uint32_t s = has_output_[state] ? state : output_link_[state]; s != kNone; s = output_link_[s]) {
        for (std::uint32_t k = output_begin_[s]; k < output_begin_[s + 1]; ++k) {
          const std::uint32_t p = outputs_[k];
          on_match(static_cast<std::size_t>(p), i + 1 - lengths_[p], i + 1);
        }
      }
    }
  }

  // True when any pattern occurs in the text.
  [[nodiscard]] bool contains_any(std::string_view text) const;

  [[nodiscard]] std::size_t pattern_count() const { return lengths_.size(); }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFU;

  MultiMatcher() = default;

  std::uint32_t classes_ = 1;
  std::vector<std::uint8_t> class_of_;      // 256 entries: byte -> class (0 = absent byte)
  std::vector<std::uint32_t> next_;         // state * classes_ + class -> state
  std::vector<std::uint8_t> has_output_;    // state ends a pattern itself
  std::vector<std::uint32_t> output_link_;  // nearest proper suffix state that ends a pattern
  std::vector<std::uint32_t> output_begin_; // state -> first index in outputs_ (size states + 1)
  std::vector<std::uint32_t> outputs_;      // pattern numbers ending at each state
  std::vector<std::uint32_t> lengths_;      // pattern number -> length in bytes
};

}  // namespace qv::voice_chat
