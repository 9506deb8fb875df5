// shell/config/embedded_file.hpp - one file of the web UI as the build embeds it.
//
// The asset generator (cmake/QvEmbedAssets.cmake) writes a source file that fills a table of
// these, sorted by key, with views into its own static storage.
//
// Lives on: any thread (immutable, static storage).
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::app::shell_config {

struct EmbeddedFile {
  std::string_view key;         // the file's path below the folder, with a leading "/"
  std::string_view compressed;  // the brotli-compressed bytes
  std::size_t size_bytes = 0;   // the size before compression
};

}  // namespace qv::app::shell_config
