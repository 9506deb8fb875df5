// shell/config/asset_table.hpp - the shell's asset provider over a table of embedded files.
//
// `AssetTable::find` answers one exact key ("/index.html") with the file's brotli bytes and its
// content type; the fallbacks for unknown paths (the path with ".html", with "/index.html", then
// the start page) are the shell's (`qv::shell::serve_asset`). The content type follows the key's
// extension.
//
// Lives on: any thread (immutable after construction).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qv/shell/asset_provider.hpp"
#include "shell/config/embedded_file.hpp"

namespace qv::app::shell_config {

// The MIME type for a key's extension (compared without regard to case): HTML, scripts, style
// sheets, JSON, WebAssembly, images and fonts; "application/octet-stream" for anything else.
[[nodiscard]] std::string_view content_type(std::string_view key) noexcept;

class AssetTable final : public qv::shell::AssetProvider {
 public:
  // The files' storage must outlive the table (generated tables are static).
  explicit AssetTable(std::span<const EmbeddedFile> files);

  [[nodiscard]] std::optional<qv::shell::Asset> find(std::string_view key) const override;

  [[nodiscard]] std::span<const EmbeddedFile> files() const noexcept { return files_; }
  [[nodiscard]] std::size_t compressed_bytes() const noexcept;

 private:
  std::vector<EmbeddedFile> files_;  // sorted by key
};

}  // namespace qv::app::shell_config
