// qv/json/node_view.cpp - NodeView over either tree, and copies out of it.
#include "qv/json/node_view.hpp"

namespace qv::json {
namespace {

// Lets readers walk a Node tree and a Value tree through one interface: a view reads node_ if it
// is set, else value_, and with neither it counts as null. The scalar getters return false, zero
// or an empty string on a kind mismatch, so callers check kind() first to tell that from a real
// zero. Views own nothing and must not outlive their tree. offset_ counts the leading array
// elements hidden by tail, and size, element and the copies all respect it. This shared null node
// backs the views that element returns for a missing index.
const Node kNullNode{};

Kind kind_of(const Value& value) noexcept {
  switch (value.type()) {
    case Value::value_t::boolean: return Kind::Boolean;
    case Value::value_t::number_integer: return Kind::Integer;
    case Value::value_t::number_unsigned: return Kind::Unsigned;
    case Value::value_t::number_float: return Kind::Float;
    case Value::value_t::string: return Kind::String;
    case Value::value_t::array: return Kind::Array;
    case Value::value_t::object: return Kind::Object;
    case Value::value_t::binary: return Kind::Bytes;
    case Value::value_t::null:
    case Value::value_t::discarded: return Kind::Null;
  }
  return Kind::Null;
}

template <class Out>
Out copy_node(const Node& node) {
  switch (node.kind) {
    case Kind::Null:
    case Kind::Bytes: return Out(nullptr);
    case Kind::Boolean: return Out(node.boolean);
    case Kind::Integer: return Out(node.integer);
    case Kind::Unsigned: return Out(node.unsigned_integer);
    case Kind::Float: return Out(node.floating);
    case Kind::String: return Out(node.text);
    case Kind::Array: {
      Out out = Out::array();
      for (const Node& item : node.items) out.push_back(copy_node<Out>(item));
      return out;
    }
    case Kind::Object: {
      Out out = Out::object();
      // Stops at the shorter of the two lists, so a node with unequal counts is never read past
      // its end.
      for (std::size_t i = 0; i < node.items.size() && i < node.keys.size(); ++i) {
        // Assigning by key merges repeated members and the last one wins: `{"a":1,"a":2}` gives a
        // = 2.
        out[node.keys[i]] = copy_node<Out>(node.items[i]);
      }
      return out;
    }
  }
  return Out(nullptr);
}

}  // namespace

Kind NodeView::kind() const noexcept {
  if (node_ != nullptr) return node_->kind;
  if (value_ != nullptr) return kind_of(*value_);
  return Kind::Null;
}

bool NodeView::boolean() const noexcept {
  if (node_ != nullptr) return node_->kind == Kind::Boolean && node_->boolean;
  const auto* flag = value_ != nullptr ? value_->get_ptr<const Value::boolean_t*>() : nullptr;
  return flag != nullptr && *flag;
}

std::int64_t NodeView::integer() const noexcept {
  // The parsers store a plain 5 as Unsigned, so on such a node this returns 0. Choose the getter
  // by kind(), not by the sign expected.
  if (node_ != nullptr) return node_->kind == Kind::Integer ? node_->integer : 0;
  const auto* number = value_ != nullptr ? value_->get_ptr<const Value::number_integer_t*>() : nullptr;
  return number != nullptr ? *number : 0;
}

std::uint64_t NodeView::unsigned_integer() const noexcept {
  if (node_ != nullptr) return node_->kind == Kind::Unsigned ? node_->unsigned_integer : 0;
  const auto* number = value_ != nullptr ? value_->get_ptr<const Value::number_unsigned_t*>() : nullptr;
  return number != nullptr ? *number : 0;
}

double NodeView::floating() const noexcept {
  if (node_ != nullptr) return node_->kind == Kind::Float ? node_->floating : 0.0;
  const auto* number = value_ != nullptr ? value_->get_ptr<const Value::number_float_t*>() : nullptr;
  return number != nullptr ? *number : 0.0;
}

std::string_view NodeView::string() const noexcept {
  if (node_ != nullptr) return node_->kind == Kind::String ? std::string_view(node_->text) : std::string_view();
  const auto* text = value_ != nullptr ? value_->get_ptr<const Value::string_t*>() : nullptr;
  // The result points into the string held by the tree and is valid only as long as that string
  // is.
  return text != nullptr ? std::string_view(*text) : std::string_view();
}

std::size_t NodeView::size() const noexcept {
  const Kind own = kind();
  // This also stops a view with no tree, whose kind is Null, so value_ can be followed below when
  // node_ is null.
  if (own != Kind::Array && own != Kind::Object) return 0;
  const std::size_t total = node_ != nullptr ? node_->items.size() : value_->size();
  if (own == Kind::Object) return total;
  return total > offset_ ? total - offset_ : 0;
}

NodeView NodeView::element(std::size_t index) const noexcept {
  // A wrong kind or index yields a null view instead of a failure. It is one level deeper, just
  // like a real element.
  if (kind() != Kind::Array || index >= size()) return NodeView(&kNullNode, nullptr, 0, depth_ + 1);
  if (node_ != nullptr) return NodeView(&node_->items[offset_ + index], nullptr, 0, depth_ + 1);
  return NodeView(nullptr, &(*value_)[offset_ + index], 0, depth_ + 1);
}

NodeView NodeView::tail(std::size_t skip) const noexcept {
  if (kind() != Kind::Array) return *this;
  NodeView rest = *this;
  // The skip is capped at what is left, so the offset cannot pass the end and repeated tails add
  // up: on three elements, tail(2) then tail(5) gives offset 3 and size 0.
  rest.offset_ = offset_ + (skip < size() ? skip : size());
  return rest;
}

Value NodeView::to_value() const {
  if (node_ != nullptr && offset_ == 0) return copy_node<Value>(*node_);
  if (value_ != nullptr && offset_ == 0) return *value_;
  // A shortened array has no node of its own to copy, so it is rebuilt from the elements still
  // visible. Their views start at offset 0 and take the direct copies above.
  Value out = Value::array();
  for (std::size_t i = 0; i < size(); ++i) out.push_back(element(i).to_value());
  return out;
}

OrderedValue NodeView::to_ordered_value() const {
  if (node_ != nullptr && offset_ == 0) return copy_node<OrderedValue>(*node_);
  if (value_ != nullptr && offset_ == 0) return to_ordered(*value_);
  OrderedValue out = OrderedValue::array();
  for (std::size_t i = 0; i < size(); ++i) out.push_back(element(i).to_ordered_value());
  return out;
}

}  // namespace qv::json
