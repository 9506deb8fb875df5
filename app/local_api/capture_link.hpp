// local_api/capture_link.hpp - the live's capture carried into the live registry and the games.
//
// `run_capture_link` takes the capture bus's messages in arrival order, what is queued at once,
// until the subscription closes. A live that starts opens the registry's current live (ending
// another one with "live_ended" at the new start), a live that ends closes it with its reason and
// time; after either the local API's game sessions follow the live. Live events, each run of them
// (with those queued while it is handled, up to the next live start or end) in one trip to the
// blocking pool and one after another there: an event is written in its JSON
// form with the current live's id as "live_id" (dropped, "local_api.event.no_live" at debug level,
// while no live is current), counted in the live's counters unless it is a test event, and
// dispatched to the games' rules; the dispatch result goes to the state's UI feed. The overlays'
// sources get it too (test events and types they do not read excepted), stamped with the local
// API clock. Status snapshots are ignored.
//
// Lives on: one task of the runtime; the registry, the state and the dispatcher outlive it.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "control/services/live_registry.hpp"
#include "qv/async/runtime.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/state.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"

namespace qv::app::local_api {

struct CaptureLinkParts {
  async::Runtime* runtime = nullptr;
  std::shared_ptr<control::LiveRegistry> registry;
  std::shared_ptr<qv::local_api::LocalApiState> state;
  qv::local_api::Dispatcher* dispatcher = nullptr;
};

[[nodiscard]] boost::asio::awaitable<void> run_capture_link(tiktok_capture::CaptureBus::Receiver bus,
                                                            CaptureLinkParts parts);

}  // namespace qv::app::local_api
