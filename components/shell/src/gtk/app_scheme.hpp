// qv/shell/app_scheme.hpp - the custom URI scheme that serves the application's own pages.
//
// Pages of the window come from "qv-app://localhost/<path>"; each request is answered from the
// asset provider through serve_asset (fallbacks, brotli, content-security policy on HTML). The
// scheme is registered as secure and CORS-enabled, so the pages may fetch their own files
// (WebAssembly included) the way they would over https.
//
// Lives on: the GTK main thread (WebKit calls the handler there).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "qv/shell/asset_provider.hpp"

extern "C" {
typedef struct _WebKitWebContext WebKitWebContext;
}

namespace qv::shell {

inline constexpr std::string_view kAppScheme = "qv-app";
inline constexpr std::string_view kAppOrigin = "qv-app://localhost";

void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const AssetProvider> assets,
                         std::string content_security_policy);

}  // namespace qv::shell
