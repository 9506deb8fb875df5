// qv/voice_native_sys/graph.hpp - a compute graph built forward from its outputs.
//
// build_forward_expand(t) adds t and, first, every tensor it depends on that is not in the graph
// yet, so the node list is in dependency order (sources before the tensors they feed). Leafs
// (tensors made by no operation: weights, caches, inputs) are listed apart. Nodes are computed in
// list order, one after the other, so effects happen in the order they were added: a row scatter
// into a cache (set_rows) or a copy into a state tensor (cpy) lands before any node that reads its
// result, and after every node added before it, including readers of the old contents that feed it.
// Lives on: one thread at a time; not thread-safe.
// Errors: ok() false after a null tensor was added or the node limit was passed.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "qv/voice_native_sys/tensor.hpp"

namespace qv::voice_native_sys {

class Graph {
 public:
  explicit Graph(std::size_t max_nodes = 16384);

  void build_forward_expand(Tensor* tensor);

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] std::span<Tensor* const> nodes() const { return nodes_; }
  [[nodiscard]] std::span<Tensor* const> leafs() const { return leafs_; }
  // The last node added (the usual graph result), or null when empty.
  [[nodiscard]] Tensor* last_node() const { return nodes_.empty() ? nullptr : nodes_.back(); }

 private:
  void fail(std::string message);

  std::size_t max_nodes_;
  std::vector<Tensor*> nodes_;
  std::vector<Tensor*> leafs_;
  std::unordered_set<const Tensor*> visited_;
  std::string error_;
};

}  // namespace qv::voice_native_sys
