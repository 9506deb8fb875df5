// standins/overlay_cdn_standin.cpp - the overlay CDN's index, package files and hosted page.
#include "overlay_cdn_standin.hpp"

#include <string>

#include "local_api/web_files.hpp"
#include "overlays/builtin_package.hpp"
#include "overlays/service.hpp"
#include "qv/local_api/asset_files.hpp"

namespace qv::testing::standins {
namespace {

// Serves a package index, the files of the embedded overlay package and a hosted page that loads
// them, all registered in the constructor. The index and the page are fixed texts, while a file is
// looked up per request. The page imports its script under this prefix, so page and file route
// always name the same version.
const std::string kPackagePrefix = "/pkg/" + std::string(qv::app::overlays::kEmbeddedVersion) + "/";

// The port parameter is read as 1 to 5 digits, so the page only ever reaches 127.0.0.1.
std::string hosted_page() {
  const std::string default_port = std::to_string(qv::app::overlays::kDefaultLocalApiPort);
  // The plain script sets QVN_OVERLAY before the module runs, because module scripts are deferred.
  // A port of "8123" is used as it is; "80a" or none gives the default.
  return "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Quorvane</title>"
         "<link rel=\"icon\" href=\"data:,\"><style>html,body{margin:0;background:transparent;overflow:hidden}</style>"
         "<script>{const port=/^\\d{1,5}$/.exec(new URLSearchParams(location.search).get(\"port\")??\"\")?.[0]??\"" +
         default_port + "\";"
         "window.QVN_OVERLAY={base:\"http://127.0.0.1:\"+port,remote:true};}</script>"
         "<script type=\"module\" src=\"" +
         kPackagePrefix + "overlay.js\"></script></head><body></body></html>";
}

ComputedReply from_response(const qv::local_api::Response& response) {
  ComputedReply reply{.status = response.status, .body = response.body};
  for (const qv::local_api::Header& header : response.headers) reply.headers.emplace_back(header.name, header.value);
  return reply;
}

}  // namespace

OverlayCdnStandin::OverlayCdnStandin() {
  // The version is literal here while kPackagePrefix follows kEmbeddedVersion, so both must change
  // together.
  cdn_.on("GET", "/pkg/index.json")
      .reply(200, R"({"schema":"quorvane-overlays-index/v1","api":{"2":{"stable":"1.2.2","beta":"1.2.2"}},)"
                  R"("disabled_kinds":[]})")
      .header("Cache-Control", "no-cache");
  cdn_.on("GET", kPackagePrefix + "*")
      .reply_with([files = qv::app::local_api::overlay_web_files()](const RecordedRequest& request) {
        // Leaves the path inside the package: "overlay.js" for the page's script. The status of
        // serve_asset is passed on unchanged.
        const std::string path = request.path().substr(kPackagePrefix.size());
        return from_response(qv::local_api::serve_asset(*files, path));
      });
  cdn_.on("GET", "/overlay/*")
      .reply(200, hosted_page())
      .header("Content-Type", "text/html; charset=utf-8")
      .header("Cache-Control", "no-cache");
}

}  // namespace qv::testing::standins
