// shell/config/build_settings.hpp - deployment values fixed when the program is built.
//
// The cloud hosts, the Roblox website's host and the public keys of update and kit signatures are
// settings of the build (CMake cache variables QV_CLOUD_API_HOST, QV_CDN_HOST, QV_OVERLAY_CDN_HOST,
// QV_ROBLOX_WEB_HOST, QV_UPDATER_PUBKEY_FILE and QV_KIT_PUBKEY_FILE), not constants of the code, and so are the hashes of the embedded start page's inline scripts;
// `build_settings` returns the values this program was built with.
//
// Lives on: any thread (plain values).
#pragma once

#include <string>
#include <vector>

namespace qv::app::shell_config {

struct BuildSettings {
  std::string cloud_api_host;    // host name only: "api.example.com"
  std::string cdn_host;          // the CDN's host name
  std::string overlay_cdn_host;  // the overlay CDN's host name
  // The text of the minisign public-key file: an untrusted-comment line naming the key id, then
  // the key line.
  std::string updater_public_key_file;
  // "'sha256-<base64>'" of each inline script of the embedded start page, computed from that page
  // when the program is built (shell/config/start_page_scripts.hpp).
  std::vector<std::string> start_page_script_hashes;
  // The text of the minisign public-key file whose key verifies game kit packages.
  std::string kit_public_key_file;
  std::string roblox_web_host;  // the Roblox website's host name: "www.roblox.com"
};

[[nodiscard]] BuildSettings build_settings();

}  // namespace qv::app::shell_config
