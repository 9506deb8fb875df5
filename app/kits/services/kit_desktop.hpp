// kits/services/kit_desktop.hpp - what the kit commands ask of the desktop: opening an address or
// a folder with the system's default handler, and the folder picker.
//
// Lives on: any thread; the desktop's implementation may wait for its main thread. The picker's
// answer is awaited while other commands go on.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

namespace qv::app::kits {

class KitDesktop {
 public:
  virtual ~KitDesktop() = default;
  // The error is the opener's text.
  [[nodiscard]] virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> open_folder(const std::filesystem::path& folder) = 0;
  // A folder dialog with this title, no starting folder and no filters; nothing when the user
  // cancelled or chose something that is not a local folder.
  [[nodiscard]] virtual boost::asio::awaitable<std::optional<std::filesystem::path>> pick_folder(std::string title) = 0;
};

}  // namespace qv::app::kits
