// standins/overlay_cdn_standin.hpp - the overlay CDN on 127.0.0.1: the package index.
//
// "/pkg/index.json" names the built-in package version "1.2.2" on both channels of overlay API
// level 2, so the agent takes its own manifest as the CDN's and needs no download.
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
