// local_api/asset_files.cpp - looking up and answering the overlay client's files.
#include "qv/local_api/asset_files.hpp"

#include <array>
#include <utility>

#include <boost/url/decode_view.hpp>
#include <boost/url/pct_string_view.hpp>

#include "qv/json/strict_reader.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/local_api/overlay_snapshot.hpp"
#include "qv/local_api/state.hpp"

namespace qv::local_api {
namespace {

// Answers requests for the overlay client's files from a table of paths and contents. The page
// handler gives index.html for a well-formed overlay id, the asset handler decodes the requested
// path first, and both end in serve_asset(). Every refusal is the same not-found answer. The
// handlers keep a reference to the state, so it has to outlive them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kContentTypes = {{
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"woff2", "font/woff2"},
}};

Response asset_not_found() { return error_response(LocalApiError::not_found({{"reason", "overlay_not_found"}})); }

// The static empty table gives the returned reference something lasting to point at when the state
// holds no files; each lookup in it then ends as not found.
const AssetFiles& files_of(const LocalApiState& state) {
  static const AssetFiles kNone;
  return state.overlay_files ? *state.overlay_files : kNone;
}

}  // namespace

// The extension is what follows the last dot, compared with case: "app.min.js" is looked up as
// "js", while "LOGO.PNG" has no type.
std::optional<std::string_view> asset_content_type(std::string_view path) noexcept {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = path.substr(dot + 1);
  for (const auto& [name, type] : kContentTypes) {
    if (name == extension) return type;
  }
  return std::nullopt;
}

Response serve_asset(const AssetFiles& files, std::string_view path) {
  const std::optional<std::string_view> type = asset_content_type(path);
  const auto found = files.find(path);
  // A file whose extension is not in kContentTypes is refused even when the table holds it, so no
  // file goes out without a content type.
  if (!type || found == files.end()) return asset_not_found();
  Response response;
  // "no-cache" lets a browser store the file but makes it ask again before each use; "nosniff"
  // holds it to the type given here.
  response.headers = {{"content-type", std::string(*type)},
                      {"cache-control", "no-cache"},
                      {"x-content-type-options", "nosniff"}};
  response.body = found->second;
  return response;
}

// A missing manifest and one that does not parse both give nullopt, so a caller cannot tell them
// apart.
std::optional<json::Value> embedded_manifest(const AssetFiles& files) {
  const auto found = files.find("manifest.json");
  if (found == files.end()) return std::nullopt;
  auto parsed = json::read_text<json::Value>(found->second);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

Handler overlay_page_handler(LocalApiState& state) {
  return [&state](Request&, const PathParams& params) -> boost::asio::awaitable<Response> {
    const auto id = params.find("id");
    // Only the form of the id is checked here: a well-formed id that no overlay has still gets the
    // page.
    if (id == params.end() || !parse_overlay_id(id->second)) co_return asset_not_found();
    co_return serve_asset(files_of(state), "index.html");
  };
}

Handler overlay_asset_handler(LocalApiState& state) {
  return [&state](Request&, const PathParams& params) -> boost::asio::awaitable<Response> {
    const auto path = params.find("path");
    if (path == params.end()) co_return asset_not_found();
    // A broken escape such as "%zz" fails here, before anything is decoded.
    const auto encoded = boost::urls::make_pct_string_view(path->second);
    if (!encoded) co_return asset_not_found();
    std::string decoded;
    // The decoded text serves only as a key into the table: "img%2Flogo.png" is looked up as
    // "img/logo.png".
    encoded->decode({}, boost::urls::string_token::assign_to(decoded));
    co_return serve_asset(files_of(state), decoded);
  };
}

}  // namespace qv::local_api
