// qv/tiktok_capture/capture_status.cpp - the UI's view of a capture snapshot.
#include "qv/tiktok_capture/capture_status.hpp"

#include "qv/text/time_format.hpp"

namespace qv::tiktok_capture {

// Copies a capture status into a view of plain values for display, turning the live's id and start
// time into text. The account, live and ownership parts are filled only when the status has them
// and otherwise stay empty, so a reader must test each one before use.
CaptureStatusView CaptureStatusView::from(const CaptureStatus& status, bool observer_allowed) {
  CaptureStatusView view;
  view.state = status.state;
  view.observer = status.observer;
  view.unique_id = status.unique_id;
  if (status.account) view.account = AccountView{status.account->user_id, status.account->unique_id, status.account->nickname};
  if (status.live) {
    view.live = LiveView{status.live->live_id.to_string(), status.live->room_id, status.live->unique_id,
                         status.live->observer, text::format_rfc3339_offset(status.live->started_at_ms)};
  }
  view.counters = status.counters;
  view.reconnect_attempt = status.reconnect_attempt;
  view.last_error = status.last_error;
  view.no_session_warning = status.no_session_warning;
  // Comes from the caller, unlike the other fields: the status tells whether capture runs as
  // observer, not whether that is allowed.
  view.observer_allowed = observer_allowed;
  if (status.ownership) {
    view.ownership = OwnershipView{status.ownership->result, status.ownership->unique_id,
                                   status.ownership->linked_unique_id, status.ownership->presented_unique_id};
  }
  return view;
}

}  // namespace qv::tiktok_capture
