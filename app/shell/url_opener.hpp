// shell/url_opener.hpp - the desktop shell's opener of web pages.
//
// Lives on: any thread; the shell's implementation may wait for its main thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qv::app::shell {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens `url` in the default browser. The error is the opener's text.
  [[nodiscard]] virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
};

}  // namespace qv::app::shell
