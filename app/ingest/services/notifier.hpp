// ingest/services/notifier.hpp - the queue-status notifier: "sync:changed" after every change.
//
// Waits for `status_wake`, keeps 250 ms between emissions (wakes that arrive meanwhile count as
// one, so a burst gives at most one emission per 250 ms and always one after the last change),
// reads the status and emits it as "sync:changed", then keeps the problem "sync_batch_rejected"
// in step with the rejected batches (raised with their count as detail, cleared at none). A status
// that cannot be read emits nothing, logs "ingest.status.read_failed" {error} and leaves the
// problem as it was.
//
// Lives on: one task of the runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "ingest/services/ingest_service.hpp"
#include "platform/events.hpp"
#include "problems/problem_center.hpp"

namespace qv::app::ingest {

inline constexpr std::string_view kSyncChangedEvent = "sync:changed";
inline constexpr std::int64_t kStatusSpacingMs = 250;

[[nodiscard]] boost::asio::awaitable<void> run_notifier(IngestHandle handle,
                                                        std::shared_ptr<platform::UiEventSink> sink,
                                                        std::shared_ptr<problems::ProblemCenter> problems);

}  // namespace qv::app::ingest
