// local_api/web_files.cpp - decompressing the embedded web files into the local API's tables.
#include "local_api/web_files.hpp"

#include <string>

#include "overlays/builtin_package.hpp"
#include "overlays/overlay_images.hpp"
#include "qv/shell/asset_provider.hpp"
#include "shell/config/asset_table.hpp"

namespace qv::app::local_api {
namespace {

// Runs each embedded entry through the shell's asset serving, which hands back the decompressed
// body, instead of decoding the bytes here.
qv::local_api::AssetFiles decompressed(std::span<const EmbeddedFile> files) {
  const shell_config::AssetTable table(files);
  qv::local_api::AssetFiles out;
  for (const EmbeddedFile& file : files) {
    // The lookup needs the key as embedded, with its slash; the slash is removed afterwards for
    // the output, so "/index.html" becomes "index.html".
    qv::shell::AssetResponse answer = qv::shell::serve_asset(&table, file.key, "");
    if (answer.status != 200) continue;  // a damaged entry is left out, so it answers not found
    std::string key(file.key);
    if (key.starts_with('/')) key.erase(0, 1);
    out.emplace(std::move(key), std::move(answer.body));
  }
  return out;
}

}  // namespace

std::shared_ptr<const qv::local_api::AssetFiles> overlay_web_files() {
  qv::local_api::AssetFiles files = decompressed(embedded_overlay_files());
  // The manifest and the pictures go in after the embedded files and replace an entry of the same
  // name, so the assembled manifest wins over a "manifest.json" in the web folder.
  files.insert_or_assign("manifest.json", std::string(overlays::embedded_manifest_text()));
  for (const overlays::OverlayImage& image : overlays::overlay_images()) {
    files.insert_or_assign(std::string(image.path), std::string(image.bytes));
  }
  return std::make_shared<const qv::local_api::AssetFiles>(std::move(files));
}

std::shared_ptr<const qv::local_api::AssetFiles> harness_web_files() {
  // Nothing is added here: the harness table is just its embedded folder.
  return std::make_shared<const qv::local_api::AssetFiles>(decompressed(embedded_harness_files()));
}

}  // namespace qv::app::local_api
