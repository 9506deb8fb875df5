// standins/overlay_cdn_standin.hpp - the overlay CDN on 127.0.0.1: the package index, the package
// files and the hosted overlay page.
//
// "/pkg/index.json" names the built-in package version "1.2.2" on both channels of overlay API
// level 2, so the agent takes its own manifest as the CDN's and needs no download.
// "/pkg/1.2.2/{path}" serves the overlay page's files as the agent embeds them (the same table its
// local API serves under "/overlay/assets/", manifest and pictures included). "/overlay/{id}" is the
// hosted page a browser source loads: it points the page at the agent on 127.0.0.1, at the port of
// its "port" parameter (the agent's default port without one), and imports "overlay.js" of that
// version.
//
// Lives on: the server runs on the FakeCloud's thread.
#pragma once

#include <string>

#include "qv/testing/fake_cloud.hpp"

namespace qv::testing::standins {

class OverlayCdnStandin {
 public:
  OverlayCdnStandin();

  [[nodiscard]] std::string base_url() const { return cdn_.base_url(); }
  [[nodiscard]] const FakeCloud& cdn() const { return cdn_; }

 private:
  FakeCloud cdn_;
};

}  // namespace qv::testing::standins
