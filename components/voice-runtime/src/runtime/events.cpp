// qv/voice_runtime/runtime/events.cpp - delivering events without letting the sink fail the runtime.
#include "qv/voice_runtime/runtime/events.hpp"

namespace qv::voice_runtime {

void send_event(EventSink& sink, RuntimeEvent event) {
  try {
    sink.emit(event);
  } catch (...) {  // the sink's own failure: it logs it, the runtime goes on
  }
}

}  // namespace qv::voice_runtime
