// qv/shell/page_link.cpp - delivery to one page and hand-over of its messages.
#include "page_link.hpp"

#include <utility>

#include "bridge.hpp"

namespace qv::shell {

PageLink::PageLink(std::weak_ptr<Bridge> bridge, std::string window_label, PageSink sink)
    : bridge_(std::move(bridge)), window_label_(std::move(window_label)), sink_(std::move(sink)) {}

void PageLink::receive(std::string_view message) {
  if (!is_open()) {
    return;
  }
  if (const std::shared_ptr<Bridge> bridge = bridge_.lock()) {
    bridge->page_message(shared_from_this(), message);
  }
}

void PageLink::close() {
  PageSink dropped;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    dropped = std::exchange(sink_, nullptr);
  }
}

void PageLink::deliver(std::string_view message) {
  std::lock_guard lock(mutex_);
  if (open_ && sink_) {
    sink_(message);
  }
}

bool PageLink::is_open() {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace qv::shell
