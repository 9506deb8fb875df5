// standins/standins.hpp - every stand-in of a demo run, assembled as quorvane-standins serves them.
//
// The cloud with the demo account, the TikTok web with its live, the overlay CDN, the kit CDN with
// the demo game's web kit (published by the cloud as that game's release) and the model hub with
// the demo's synthetic speech pack, each on 127.0.0.1 with a port of its own, serving from
// construction until destruction. `facts` are the "NAME=value" lines of the ready file
// (QV_API_BASE_URL, QV_TIKTOK_BASE_URL, QV_OVERLAY_CDN_BASE_URL, QV_KIT_CDN_BASE_URL,
// QV_KIT_PUBLIC_KEY, QV_UPDATER_PUBKEY, QV_VOICE_MODELS_BASE_URL,
// QV_DEMO_EMAIL, QV_DEMO_PASSWORD, QV_DEMO_LIVE, QV_DEMO_GAME_KEY,
// QV_DEMO_GAME_ID, QV_DEMO_ROBLOX_GAME_ID) and `banner` the same facts for a person.
//
// Lives on: the thread that made it; each stand-in serves on threads of its own.
#pragma once

#include <cstdint>
#include <string>

#include "cloud_standin.hpp"
#include "kit_cdn_standin.hpp"
#include "live_standin.hpp"
#include "overlay_cdn_standin.hpp"
#include "voice_standin.hpp"

namespace qv::testing::standins {

inline constexpr const char* kDemoEmail = "demo@quorvane.test";
inline constexpr const char* kDemoPassword = "demo-password";

class Standins {
 public:
  explicit Standins(std::uint64_t seed);

  [[nodiscard]] std::string facts() const;
  [[nodiscard]] std::string banner() const;

  [[nodiscard]] CloudStandin& cloud() { return cloud_; }
  [[nodiscard]] const CloudStandin& cloud() const { return cloud_; }
  [[nodiscard]] const LiveStandin& live() const { return live_; }
  [[nodiscard]] const OverlayCdnStandin& overlay_cdn() const { return overlay_cdn_; }
  [[nodiscard]] const KitCdnStandin& kit_cdn() const { return kit_cdn_; }
  [[nodiscard]] const VoiceStandin& voice() const { return voice_; }

 private:
  CloudStandin cloud_;
  LiveStandin live_;
  OverlayCdnStandin overlay_cdn_;
  KitCdnStandin kit_cdn_;
  VoiceStandin voice_;
};

}  // namespace qv::testing::standins
