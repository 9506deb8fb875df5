// qv/ingest_store/viewers.hpp - the viewers of a live, as the latest event showed them.
//
// A viewer is recorded only with an id of 1 to 20 digits. Its handle is cleaned (controls to
// spaces, 64 units, the id when empty), its nickname cut to 128 units, and its avatar left out when
// it is the cloud's default avatar or not a usable https URL. The latest event's values win, an
// absent avatar included.
//
// Lives on: the writer connection's thread (stateless).
// Errors: qv::ingest_store::Error: Storage; NoRow when a viewer to load is missing.
#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qv/db/connection.hpp"
#include "qv/ingest_core/batch_document.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/ingest_store/recording.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::ingest_store {

// Adds or refreshes the event's user and answers its viewer id; none when there is no user or its
// id is not 1 to 20 digits (nothing is written then). Values the recording wrote already are not
// written again. `cloud_base` is the cloud API base address.
[[nodiscard]] std::expected<std::optional<std::string>, Error> upsert_viewer(
    Recording& recording, std::string_view live_id, const std::optional<tiktok_decoder::LiveUser>& user,
    std::string_view cloud_base);

// The viewers of `viewer_ids`, in ascending bytewise id order; each must exist.
[[nodiscard]] std::expected<std::vector<ingest_core::ViewerEntry>, Error> load_viewers(
    db::Connection& connection, std::string_view live_id, const std::set<std::string>& viewer_ids);

}  // namespace qv::ingest_store
