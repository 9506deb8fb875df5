// qv/shell/page_link.hpp - one linked page as the bridge sees it.
//
// Messages from the page go to the bridge (if it still exists); messages to the page go through
// the sink, one at a time and never after `close`.
//
// Lives on: any thread; the sink and the open flag are behind one mutex, held while the sink runs
// so that deliveries from several threads reach the page one after the other.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "qv/shell/page_channel.hpp"

namespace qv::shell {

class Bridge;

class PageLink final : public PageChannel, public std::enable_shared_from_this<PageLink> {
 public:
  PageLink(std::weak_ptr<Bridge> bridge, std::string window_label, PageSink sink);

  void receive(std::string_view message) override;
  void close() override;

  void deliver(std::string_view message);
  [[nodiscard]] bool is_open();
  [[nodiscard]] const std::string& window_label() const noexcept { return window_label_; }

 private:
  const std::weak_ptr<Bridge> bridge_;
  const std::string window_label_;
  std::mutex mutex_;  // guards the sink and the open flag
  PageSink sink_;
  bool open_ = true;
};

}  // namespace qv::shell
