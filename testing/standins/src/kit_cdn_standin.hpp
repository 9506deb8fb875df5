// standins/kit_cdn_standin.hpp - the kit CDN on 127.0.0.1 with the demo game's web kit.
//
// At construction a minisign key pair is made and the demo game's web kit (slug "demo-keyboard",
// version "1.0.0", entry "index.html": a page and its script) is zipped and signed with it for its
// release; "/kits/demo-keyboard-1.0.0.zip" serves the package with byte ranges. `release` is the
// `KitRelease` the cloud publishes for it, `public_key` the key the agent must trust (given to it
// as QV_KIT_PUBLIC_KEY beside QV_KIT_CDN_BASE_URL).
//
// Lives on: the server runs on the FakeCloud's thread; the package lives in a temporary folder
// until the stand-in goes.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/kit_package.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::testing::standins {

class KitCdnStandin {
 public:
  KitCdnStandin();

  [[nodiscard]] std::string base_url() const { return cdn_.base_url(); }
  [[nodiscard]] const FakeCloud& cdn() const { return cdn_; }
  // The key line of the signing key's public-key file (56 Base64 characters).
  [[nodiscard]] std::string public_key() const;
  [[nodiscard]] const nlohmann::json& release() const { return release_; }

 private:
  FakeCloud cdn_;
  KitPackager packager_;
  TempFolder folder_{"qv-kit-cdn-"};
  nlohmann::json release_;
};

}  // namespace qv::testing::standins
