// qv/voice_native_sys/graph.cpp - forward graph construction in dependency order.
#include "qv/voice_native_sys/graph.hpp"

#include <fmt/format.h>

#include <utility>

#include "log_impl.hpp"

namespace qv::voice_native_sys {

// Collects the tensors reachable from a result through their sources, with leafs apart from nodes
// and sources listed before their users. The visited set outlasts a call, so results added later
// do not list shared tensors again.
Graph::Graph(std::size_t max_nodes) : max_nodes_(max_nodes) {}

void Graph::fail(std::string message) {
  log_message(LogLevel::Error, "tensor graph: {}", message);
  // Later failures are logged, but the first message is kept.
  if (error_.empty()) error_ = std::move(message);
}

void Graph::build_forward_expand(Tensor* tensor) {
  if (tensor == nullptr) {
    fail("a null tensor was added (an operation failed to build)");
    return;
  }
  // Iterative post-order walk: a tensor is listed once all of its sources are.
  struct Frame {
    Tensor* t;
    int next_src;
  };
  std::vector<Frame> stack;
  if (!visited_.insert(tensor).second) return;
  stack.push_back({tensor, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next_src < kMaxSrc) {
      Tensor* s = f.t->src[static_cast<std::size_t>(f.next_src++)];
      // Marking on push keeps a shared source from being stacked twice. The push may reallocate
      // the stack, so f must not be used afterwards.
      if (s != nullptr && visited_.insert(s).second) stack.push_back({s, 0});
      continue;
    }
    Tensor* t = f.t;
    stack.pop_back();
    if (t->op == Op::None) {
      leafs_.push_back(t);
      continue;
    }
    if (nodes_.size() >= max_nodes_) {
      fail(fmt::format("graph full ({} nodes)", max_nodes_));
      return;
    }
    nodes_.push_back(t);
  }
}

}  // namespace qv::voice_native_sys
