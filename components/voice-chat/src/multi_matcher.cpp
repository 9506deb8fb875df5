// qv/voice_chat/multi_matcher.cpp - building the Aho-Corasick automaton.
#include "qv/voice_chat/multi_matcher.hpp"

#include <array>
#include <deque>

namespace qv::voice_chat {
namespace {

// Builds a dense-table Aho-Corasick automaton and scans text with it. The build maps bytes to
// compact classes, grows a trie, then walks it breadth first to replace each missing edge with the
// failure state's edge. A scan therefore needs one table lookup per byte and never backtracks. The
// limit here stops the build before a large pattern set can grow the table further.
constexpr std::size_t kMaxStates = 4'000'000;

}  // namespace

std::optional<MultiMatcher> MultiMatcher::build(std::span<const std::string> patterns) {
  if (patterns.empty()) return std::nullopt;
  MultiMatcher m;
  m.class_of_ = std::vector<std::uint8_t>(256, 0);
  std::array<bool, 256> seen{};
  for (const auto& p : patterns) {
    if (p.empty()) return std::nullopt;
    for (const char c : p) seen[static_cast<unsigned char>(c)] = true;
  }
  for (std::size_t b = 0; b < 256; ++b) {
    if (seen[b]) m.class_of_[b] = static_cast<std::uint8_t>(m.classes_++);
  }
  // Ids are narrowed to a byte before this check, but any that wrapped are discarded with the
  // whole automaton.
  if (m.classes_ > 255) return std::nullopt;
  const std::size_t classes = m.classes_;

  // Trie with goto edges in the dense table; kNone marks a missing edge while building.
  std::vector<std::uint32_t> next(classes, kNone);
  std::vector<std::vector<std::uint32_t>> ends(1);
  for (std::size_t index = 0; index < patterns.size(); ++index) {
    std::uint32_t state = 0;
    for (const char c : patterns[index]) {
      const std::size_t slot = state * classes + m.class_of_[static_cast<unsigned char>(c)];
      if (next[slot] == kNone) {
        const auto created = static_cast<std::uint32_t>(ends.size());
        if (created >= kMaxStates) return std::nullopt;
        // The edge is stored by index before the resize, which may reallocate the table.
        next[slot] = created;
        next.resize(next.size() + classes, kNone);
        ends.emplace_back();
      }
      state = next[slot];
    }
    // Duplicate patterns end in the same state, so a state can hold several indexes.
    ends[state].push_back(static_cast<std::uint32_t>(index));
    m.lengths_.push_back(static_cast<std::uint32_t>(patterns[index].size()));
  }

  const std::size_t states = ends.size();
  std::vector<std::uint32_t> fail(states, 0);
  m.output_link_.assign(states, kNone);
  std::deque<std::uint32_t> queue;
  for (std::size_t c = 0; c < classes; ++c) {
    std::uint32_t& target = next[c];
    if (target == kNone) {
      target = 0;
    } else {
      fail[target] = 0;
      queue.push_back(target);
    }
  }
  // Breadth-first order matters: a failure state is shallower, so its row and output link are
  // already complete. With "he" and "she", the state for "she" fails to the one for "he" and links
  // to its output.
  while (!queue.empty()) {
    const std::uint32_t state = queue.front();
    queue.pop_front();
    const std::uint32_t f = fail[state];
    m.output_link_[state] = ends[f].empty() ? m.output_link_[f] : f;
    for (std::size_t c = 0; c < classes; ++c) {
      std::uint32_t& target = next[state * classes + c];
      const std::uint32_t via_fail = next[f * classes + c];
      if (target == kNone) {
        target = via_fail;
      } else {
        fail[target] = via_fail;
        queue.push_back(target);
      }
    }
  }
  m.output_link_[0] = kNone;

  m.has_output_.reserve(states);
  m.output_begin_.reserve(states + 1);
  // Flattens the lists: state s owns outputs_ from output_begin_[s] up to output_begin_[s + 1],
  // hence the extra closing entry.
  for (std::size_t s = 0; s < states; ++s) {
    m.has_output_.push_back(ends[s].empty() ? 0 : 1);
    m.output_begin_.push_back(static_cast<std::uint32_t>(m.outputs_.size()));
    m.outputs_.insert(m.outputs_.end(), ends[s].begin(), ends[s].end());
  }
  m.output_begin_.push_back(static_cast<std::uint32_t>(m.outputs_.size()));
  m.next_ = std::move(next);
  return m;
}

bool MultiMatcher::contains_any(std::string_view text) const {
  std::uint32_t state = 0;
  for (const char c : text) {
    state = next_[static_cast<std::size_t>(state) * classes_ + class_of_[static_cast<unsigned char>(c)]];
    // The link catches a pattern ending inside a longer path: with "abcd" and "bc", the text "abc"
    // matches only through it.
    if (has_output_[state] != 0 || output_link_[state] != kNone) return true;
  }
  return false;
}

}  // namespace qv::voice_chat
