// standins/metrics_standin.hpp - the cloud's metrics routes over the demo user's lives.
//
// "/v1/metrics/lives" pages the seeded lives (metrics_seed.hpp), newest first and
// `kLivesPageSize` to a page (the cursor is the index of a page's first live). Below
// "/v1/metrics/lives/{id}" each seeded live answers its detail, its minutes, its gifter ranking
// (`kGiftersPageSize` to a page, the cursor the next rank) and its games; a live the agent
// uploaded answers its detail as the ingest stand-in sums it; any other id 404
// "METRICS_LIVE_NOT_FOUND". "/v1/metrics/games" sums the games over the lives,
// "/v1/metrics/compare" compares lives (with their minutes) or games, and "/v1/metrics/live-now"
// follows the live the agent is uploading (the newest one without a final batch). The CSV
// exports ("/v1/metrics/export.csv", "/v1/metrics/lives/{id}/export.csv") begin with the byte
// order mark; the marathon live's minutes are 200 MB, made while they are sent. The avatars of the
// stand-in's own origin are served as pictures.
//
// Lives on: the FakeCloud's server thread (the seeded lives are immutable).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ingest_standin.hpp"
#include "route_kit.hpp"

namespace qv::testing::standins {

inline constexpr std::size_t kLivesPageSize = 4;
inline constexpr std::size_t kGiftersPageSize = 5;

class MetricsStandin {
 public:
  // `base_url` is the stand-in cloud's own, whose avatars the lives' gifters use.
  MetricsStandin(RouteTable& routes, const IngestStandin& ingest, const std::string& base_url);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::testing::standins
