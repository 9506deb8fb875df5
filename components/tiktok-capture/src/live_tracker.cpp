// qv/tiktok_capture/live_tracker.cpp - a fresh tracker for one capture session.
#include "qv/tiktok_capture/live_tracker.hpp"

#include <utility>

namespace qv::tiktok_capture {

LiveTracker::LiveTracker(std::string_view cloud_base_url, std::string unique_id_in, bool observer_in,
                         const text::UuidGenerator& ids)
    : normalizer(cloud_base_url, ids), live_ids(ids), unique_id(std::move(unique_id_in)), observer(observer_in) {}

}  // namespace qv::tiktok_capture
