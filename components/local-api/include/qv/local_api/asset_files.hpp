// qv/local_api/asset_files.hpp - the overlay web client's files and the routes that serve them.
//
// `AssetFiles` maps a relative path ("index.html", "core/conn.js", "manifest.json") to the
// file's bytes; the application builds it once from the files embedded in the executable and
// hands it to the local API state. GET "/overlay/{id}" answers the page shell "index.html" for
// any unsigned 32-bit id (the overlay need not exist) and GET "/overlay/assets/{*path}" the file
// at the percent-decoded path, looked up exactly (case included). Both answer with the content
// type of the path's extension, "no-cache" and "nosniff"; a path that is not in the table, or
// whose extension has no content type, answers 404 COMMON_NOT_FOUND {"reason": "overlay_not_found"}.
//
// Lives on: any thread (the table is immutable once built).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "qv/json/value.hpp"
#include "qv/local_api/router.hpp"

namespace qv::local_api {

class LocalApiState;

using AssetFiles = std::map<std::string, std::string, std::less<>>;

// The content type of the text after the path's last "." (case-sensitive), or none.
[[nodiscard]] std::optional<std::string_view> asset_content_type(std::string_view path) noexcept;

// The file at `path`, or the 404 envelope.
[[nodiscard]] Response serve_asset(const AssetFiles& files, std::string_view path);

// "manifest.json" of the table read as JSON; none when it is missing or does not parse.
[[nodiscard]] std::optional<json::Value> embedded_manifest(const AssetFiles& files);

[[nodiscard]] Handler overlay_page_handler(LocalApiState& state);
[[nodiscard]] Handler overlay_asset_handler(LocalApiState& state);

}  // namespace qv::local_api
