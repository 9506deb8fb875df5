// qv/voice_native_sys/allocator.hpp - places a graph's intermediate tensors in one buffer.
//
// alloc_graph walks the graph in compute order and gives every tensor without data an offset in
// one backend buffer: leafs without data (the graph's inputs) first, for the whole run; then each
// node when it is produced, freeing the memory of a source once its last reader has been placed.
// Tensors that already have data (weights, caches, states) are left alone; views take their
// storage owner's memory at their offset; outputs and inputs are never reused. The buffer is kept
// between calls and only replaced by a larger one, so allocating the same graph again asks the OS
// for nothing.
// Lives on: the thread that builds and computes the graphs; not thread-safe.
// Errors: Status::InvalidGraph for a graph that failed to build, Status::AllocFailed when the OS
// refuses the buffer (both logged).
#pragma once

#include <cstddef>
#include <memory>

#include "qv/voice_native_sys/graph.hpp"
#include "qv/voice_native_sys/status.hpp"

namespace qv::voice_native_sys {

class Backend;

class GraphAllocator {
 public:
  // `backend` must outlive the allocator.
  explicit GraphAllocator(Backend& backend);
  ~GraphAllocator();
  GraphAllocator(const GraphAllocator&) = delete;
  GraphAllocator& operator=(const GraphAllocator&) = delete;

  [[nodiscard]] Status alloc_graph(Graph& graph);

  // Size of the kept buffer (0 before the first graph).
  [[nodiscard]] std::size_t buffer_size() const;
  // Bytes the last graph needed at its peak.
  [[nodiscard]] std::size_t last_peak_bytes() const { return last_peak_; }

 private:
  Backend& backend_;
  std::unique_ptr<Buffer> buffer_;
  std::size_t last_peak_ = 0;
};

}  // namespace qv::voice_native_sys
