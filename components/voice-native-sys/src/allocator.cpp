// qv/voice_native_sys/allocator.cpp - liveness-based placement of a graph's tensors in one buffer.
#include "qv/voice_native_sys/allocator.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "backend_impl.hpp"
#include "log_impl.hpp"
#include "ops_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// Offsets inside a growing region: best fit among the free blocks, else the end.
class OffsetPlanner {
 public:
  // Takes the smallest free block that fits, and the lowest offset among equals. With free blocks
  // of 512 and 256 bytes, a request for 256 uses up the second and leaves the larger one whole. A
  // size of 0 still takes one alignment unit, so each placement raises the peak above zero or
  // reuses real space.
  std::size_t allocate(std::size_t size) {
    size = align_up(std::max<std::size_t>(size, 1), kTensorAlign);
    std::size_t best = free_.size();
    for (std::size_t i = 0; i < free_.size(); ++i) {
      if (free_[i].size >= size && (best == free_.size() || free_[i].size < free_[best].size)) best = i;
    }
    if (best != free_.size()) {
      const std::size_t offset = free_[best].offset;
      // The block shrinks from its front, which keeps free_ sorted by offset without moving
      // entries.
      free_[best].offset += size;
      free_[best].size -= size;
      if (free_[best].size == 0) free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
      return offset;
    }
    // Grow: a free block at the end of the region is extended rather than left behind.
    if (!free_.empty() && free_.back().offset + free_.back().size == end_) {
      // The tail block is too small here, or the search would have taken it, so end_ surely rises.
      // With end_ at 1024 and a free tail of 256 at 768, a request for 512 starts at 768 and ends
      // at 1280 instead of 1536.
      const std::size_t offset = free_.back().offset;
      free_.pop_back();
      end_ = offset + size;
      peak_ = std::max(peak_, end_);
      return offset;
    }
    const std::size_t offset = end_;
    end_ += size;
    peak_ = std::max(peak_, end_);
    return offset;
  }

  // Gives a range back and merges it with free neighbours on either side. The size must be the one
  // passed to allocate, since both round it the same way. The following block is merged first
  // because erasing it leaves `it` valid for the check of the preceding one.
  void release(std::size_t offset, std::size_t size) {
    size = align_up(std::max<std::size_t>(size, 1), kTensorAlign);
    auto it = std::lower_bound(free_.begin(), free_.end(), offset,
                               [](const Block& b, std::size_t o) { return b.offset < o; });
    it = free_.insert(it, Block{offset, size});
    if (auto next = it + 1; next != free_.end() && it->offset + it->size == next->offset) {
      it->size += next->size;
      free_.erase(next);
    }
    if (it != free_.begin()) {
      auto prev = it - 1;
      if (prev->offset + prev->size == it->offset) {
        prev->size += it->size;
        free_.erase(it);
      }
    }
  }

  [[nodiscard]] std::size_t peak() const { return peak_; }

 private:
  struct Block {
    std::size_t offset;
    std::size_t size;
  };
  // Sorted by offset, with no two blocks touching; release relies on the order for its binary
  // search and restores both properties.
  std::vector<Block> free_;
  std::size_t end_ = 0;
  std::size_t peak_ = 0;
};

// One step is enough because view_src names the storage owner, never another view.
Tensor* storage_of(Tensor* t) { return t->view_src != nullptr ? t->view_src : t; }

}  // namespace

GraphAllocator::GraphAllocator(Backend& backend) : backend_(backend) {}

GraphAllocator::~GraphAllocator() = default;

std::size_t GraphAllocator::buffer_size() const { return buffer_ ? buffer_->size() : 0; }

// Plans all offsets first, then gets one buffer of the peak size and turns offsets into pointers.
// Inputs can be filled only after this returns, since their data pointers are set here. Tensors
// that already have data from elsewhere, such as weights, keep it.
Status GraphAllocator::alloc_graph(Graph& graph) {
  if (!graph.ok()) {
    log_message(LogLevel::Error, "allocator: graph failed to build: {}", graph.error());
    return Status::InvalidGraph;
  }
  // Tensors placed by an earlier call are placed again: their old offsets may be stale.
  auto forget_own = [this](Tensor* t) {
    if (buffer_ && t->buffer == buffer_.get()) {
      t->data = nullptr;
      t->buffer = nullptr;
    }
  };
  for (Tensor* t : graph.leafs()) forget_own(t);
  for (Tensor* t : graph.nodes()) forget_own(t);

  // Reads are counted against the storage owner, so a read through a view keeps the owner's bytes
  // alive. A node that names the same tensor twice counts twice, matching the two decrements
  // below.
  std::unordered_map<const Tensor*, int> readers;
  for (Tensor* node : graph.nodes()) {
    for (Tensor* s : node->src) {
      if (s != nullptr) ++readers[storage_of(s)];
    }
  }

  OffsetPlanner planner;
  std::unordered_map<Tensor*, std::size_t> offsets;
  auto place = [&](Tensor* t) {
    if (t->data != nullptr || t->view_src != nullptr || offsets.contains(t)) return;
    offsets.emplace(t, planner.allocate(n_bytes(*t)));
  };
  for (Tensor* leaf : graph.leafs()) place(leaf);
  for (Tensor* node : graph.nodes()) {
    // The node gets its place before its sources are released, so its output never overlaps an
    // input it still reads.
    place(node);
    for (Tensor* s : node->src) {
      if (s == nullptr) continue;
      Tensor* owner = storage_of(s);
      // Leaves and tensors flagged as input or output hold their space for the whole graph. A node
      // that nothing reads is never released either, as no decrement reaches it.
      if (--readers[owner] != 0 || owner->op == Op::None || (owner->flags & (kFlagInput | kFlagOutput)) != 0) continue;
      if (auto it = offsets.find(owner); it != offsets.end()) planner.release(it->second, n_bytes(*owner));
    }
  }

  const std::size_t needed = planner.peak();
  last_peak_ = needed;
  if (needed > 0 && (!buffer_ || buffer_->size() < needed)) {
    const std::size_t old_size = buffer_size();
    // The old buffer goes before the new one is requested, so the two are never held together. Its
    // contents are lost, and after a failure the allocator holds no buffer.
    buffer_.reset();
    auto buffer = backend_.alloc_buffer(needed);
    if (!buffer) {
      log_message(LogLevel::Error, "allocator: cannot get a compute buffer of {} bytes", needed);
      return buffer.error();
    }
    buffer_ = std::move(*buffer);
    log_message(LogLevel::Debug, "allocator: compute buffer {} -> {} bytes", old_size, needed);
  }
  auto* base = buffer_ ? static_cast<std::uint8_t*>(buffer_->base()) : nullptr;
  for (const auto& [t, offset] : offsets) {
    t->data = base + offset;
    t->buffer = buffer_.get();
  }
  // Runs after the owners have their pointers, as a view's address is its owner's plus view_offs.
  auto link_view = [](Tensor* t) {
    if (t->data == nullptr && t->view_src != nullptr && t->view_src->data != nullptr) {
      t->data = static_cast<std::uint8_t*>(t->view_src->data) + t->view_offs;
      t->buffer = t->view_src->buffer;
    }
  };
  for (Tensor* t : graph.leafs()) link_view(t);
  for (Tensor* t : graph.nodes()) link_view(t);
  return Status::Success;
}

}  // namespace qv::voice_native_sys
