// standins/overlay_cdn_standin.cpp - the overlay CDN's index.
#include "overlay_cdn_standin.hpp"

namespace qv::testing::standins {

OverlayCdnStandin::OverlayCdnStandin() {
  cdn_.on("GET", "/pkg/index.json")
      .reply(200, R"({"schema":"quorvane-overlays-index/v1","api":{"2":{"stable":"1.2.2","beta":"1.2.2"}},)"
                  R"("disabled_kinds":[]})")
      .header("Cache-Control", "no-cache");
}

}  // namespace qv::testing::standins
