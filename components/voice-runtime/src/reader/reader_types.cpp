// qv/voice_runtime/reader/reader_types.cpp - the in-flight list and the "speaking" record.
#include "qv/voice_runtime/reader/reader_types.hpp"

namespace qv::voice_runtime {

// The lock is held for the whole walk. Tokens are cancelled but their entries stay in the list, so
// in_flight_count() does not drop because of this call.
void ReaderShared::cancel_in_flight() {
  std::lock_guard lock(in_flight_mutex);
  for (const auto& [token, seq] : in_flight) {
    token.cancel();
  }
}

std::size_t ReaderShared::in_flight_count() const {
  std::lock_guard lock(in_flight_mutex);
  return in_flight.size();
}

SpeakingEvent speaking_event_for(const SpeakJob& job, SpeakingPhase phase) {
  SpeakingEvent event;
  event.phase = phase;
  event.seq = job.seq;
  event.item_id = job.item_id;
  event.kind = job.kind;
  event.nickname = job.nickname;
  event.lang = job.lang;
  event.voice_id = job.voice.id;
  event.text = job.text;
  // Derived from the item id alone: "sim-12" sets the flag, "SIM-12" does not, since the match is
  // case-sensitive and anchored at the start.
  event.simulated = job.item_id.starts_with("sim-");
  event.queue_wait_ms = job.queue_wait_ms;
  event.speed = job.speed;
  event.quality = job.quality;
  event.preset_id = job.preset_id;
  event.preset_name = job.preset_name;
  return event;
}

}  // namespace qv::voice_runtime
