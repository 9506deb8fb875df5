// qv/json/node_view.hpp - a read-only view of a JSON value, parsed text or `Value` alike.
//
// Readers see input through `NodeView`, so one reader serves both a `Node` tree (object members
// in document order, repeated keys kept) and a `Value` (members in key order). A view borrows the
// tree it points into. Accessors of the wrong kind return a neutral value (false, 0, empty text)
// and an out-of-range element is null, so no input leads to undefined behaviour.
//
// Lives on: any thread (borrowed, immutable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "qv/json/error.hpp"
#include "qv/json/node.hpp"
#include "qv/json/value.hpp"

namespace qv::json {

class NodeView {
 public:
  explicit NodeView(const Node& node) noexcept : node_(&node) {}
  explicit NodeView(const Value& value) noexcept : value_(&value) {}

  [[nodiscard]] Kind kind() const noexcept;
  [[nodiscard]] bool boolean() const noexcept;
  [[nodiscard]] std::int64_t integer() const noexcept;
  [[nodiscard]] std::uint64_t unsigned_integer() const noexcept;
  [[nodiscard]] double floating() const noexcept;
  [[nodiscard]] std::string_view string() const noexcept;

  // Elements of an array or members of an object; 0 for anything else.
  [[nodiscard]] std::size_t size() const noexcept;
  // The array element at `index`; a null view when out of range or not an array.
  [[nodiscard]] NodeView element(std::size_t index) const noexcept;
  // The same array without its first `skip` elements (a tag read separately, say).
  [[nodiscard]] NodeView tail(std::size_t skip) const noexcept;
  // How many arrays and objects enclose this value, counted from the view a read started at.
  [[nodiscard]] std::size_t depth() const noexcept { return depth_; }

  // Calls `visit(std::string_view key, NodeView value)` for each member of an object, in the
  // tree's order; `visit` returns std::expected<void, ReadError> and the first error stops the walk.
  template <class Visit>
  [[nodiscard]] std::expected<void, ReadError> each_member(Visit&& visit) const;

  // A copy of the viewed value. For parsed text a repeated key keeps its last value.
  [[nodiscard]] Value to_value() const;
  [[nodiscard]] OrderedValue to_ordered_value() const;

 private:
  NodeView(const Node* node, const Value* value, std::size_t offset, std::size_t depth) noexcept
      : node_(node), value_(value), offset_(offset), depth_(depth) {}

  const Node* node_ = nullptr;
  const Value* value_ = nullptr;
  std::size_t offset_ = 0;  // elements skipped by `tail`
  std::size_t depth_ = 0;
};

template <class Visit>
std::expected<void, ReadError> NodeView::each_member(Visit&& visit) const {
  if (node_ != nullptr) {
    if (node_->kind != Kind::Object) return {};
    for (std::size_t i = 0; i < node_->items.size() && i < node_->keys.size(); ++i) {
      auto result = visit(std::string_view(node_->keys[i]), NodeView(&node_->items[i], nullptr, 0, depth_ + 1));
      if (!result) return result;
    }
    return {};
  }
  if (value_ == nullptr || !value_->is_object()) return {};
  for (auto it = value_->cbegin(); it != value_->cend(); ++it) {
    auto result = visit(std::string_view(it.key()), NodeView(nullptr, &*it, 0, depth_ + 1));
    if (!result) return result;
  }
  return {};
}

}  // namespace qv::json
