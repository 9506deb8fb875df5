// qv/voice_audio/audio_host.cpp - standard texts of the host's error kinds.
#include "qv/voice_audio/audio_host.hpp"

namespace qv::voice_audio {

// The host's own message wins over the standard text of its kind; an error of Kind::Other without
// a message leaves the switch and reads "audio error".
std::string HostError::display() const {
  if (!message.empty()) return message;
  switch (kind) {
    case Kind::PermissionDenied: return "permission denied";
    case Kind::RouteChanged: return "the audio route changed";
    case Kind::RealtimeRefused: return "real-time scheduling was refused";
    case Kind::Xrun: return "buffer underrun or overrun";
    case Kind::Other: break;
  }
  return "audio error";
}

}  // namespace qv::voice_audio
