// qv/local_api/kits.hpp - installed web kits served from the loopback origin.
//
// GET "/kits/{slug}/" answers the kit's entry file and "/kits/{slug}/{*path}" any file inside its
// folder, without a key. The kit is found through the `KitFilesSource` slot of the state; an
// unknown slug, an empty slot, or a file that cannot be served answers 404 COMMON_NOT_FOUND {}.
// The path (percent-decoded here) is refused when a piece is empty, "." or "..", or when it holds
// a backslash, ":" or NUL; the file must resolve, links followed, to a regular file inside the
// kit's canonical folder, so a link leading outside is refused. Files are read whole on the
// blocking pool and answered with a content type by extension (ASCII case ignored),
// "Cache-Control: no-cache" and "X-Content-Type-Options: nosniff".
//
// Lives on: the server's tasks; `read_kit_file` on the blocking pool.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qv/async/runtime.hpp"
#include "qv/local_api/router.hpp"

namespace qv::local_api {

class LocalApiState;

struct KitLocation {
  std::filesystem::path folder;  // the kit's installation folder
  std::string entry;             // the entry file, relative to the folder
};

// The installed web kits with an entry, by slug. Never blocks for long and never touches the disk.
class KitFilesSource {
 public:
  virtual ~KitFilesSource() = default;
  // The kit of exactly that slug, or none.
  [[nodiscard]] virtual std::optional<KitLocation> lookup(std::string_view slug) const = 0;
};

// Stores the process's one kit source; a later one is dropped with WARN
// "local_api.kit_files.already_set". False when it was dropped.
bool set_kit_files_source(LocalApiState& state, std::shared_ptr<KitFilesSource> source);

// The content type of a served path, by the text after its last ".".
[[nodiscard]] std::string_view kit_content_type(std::string_view path);

// Blocking: the bytes of `path` inside `folder`, or none when it is refused or unreadable.
[[nodiscard]] std::optional<std::string> read_kit_file(const std::filesystem::path& folder, std::string_view path);

[[nodiscard]] Handler kit_entry_handler(LocalApiState& state, async::Runtime& runtime);
[[nodiscard]] Handler kit_file_handler(LocalApiState& state, async::Runtime& runtime);

}  // namespace qv::local_api
