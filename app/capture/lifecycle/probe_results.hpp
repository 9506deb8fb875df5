// capture/lifecycle/probe_results.hpp - what the session learns from the page: the signed-in account and the room.
//
// The account probe finds a TikTok account, nobody signed in, or an answer it cannot read. The
// room lookup finds the handle live (with its room id), not live, unknown to TikTok, or fails.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "qv/tiktok_capture/ownership.hpp"

namespace qv::app::capture {

struct ProbeNoSession {
  friend bool operator==(const ProbeNoSession&, const ProbeNoSession&) = default;
};
struct ProbeUnreadable {
  friend bool operator==(const ProbeUnreadable&, const ProbeUnreadable&) = default;
};
using AccountProbe = std::variant<tiktok_capture::TikTokAccount, ProbeNoSession, ProbeUnreadable>;

struct RoomResult {
  enum class Kind : std::uint8_t { Live, NotLive, NotFound, Error };

  Kind kind = Kind::Error;
  std::string room_id;  // Live: ASCII digits

  [[nodiscard]] static RoomResult live(std::string room) { return {Kind::Live, std::move(room)}; }
  friend bool operator==(const RoomResult&, const RoomResult&) = default;
};

}  // namespace qv::app::capture
