// standins/standins.cpp - the demo's stand-ins and what they tell about themselves.
#include "standins.hpp"

#include "games_standin.hpp"

namespace qv::testing::standins {
namespace {

LiveSetup live_setup(std::uint64_t seed) {
  LiveSetup setup;
  setup.seed = seed;
  return setup;
}

}  // namespace

// voice_ adds its route to cloud_, so cloud_ has to stay declared before it; the member order
// decides, not this list.
Standins::Standins(std::uint64_t seed)
    : cloud_({kDemoEmail, kDemoPassword, "u-demo-1"}), live_(live_setup(seed)), voice_(cloud_) {
  // Done in the body because kit_cdn_ is built after cloud_, so its release does not exist yet
  // when cloud_ is constructed.
  cloud_.set_web_kit_release(kit_cdn_.release());
}

// The chain must begin with a literal plus a std::string, since two C strings cannot be added.
std::string Standins::facts() const {
  return "QV_API_BASE_URL=" + cloud_.base_url() + "\nQV_TIKTOK_BASE_URL=" + live_.base_url() +
         "\nQV_OVERLAY_CDN_BASE_URL=" + overlay_cdn_.base_url() + "\nQV_KIT_CDN_BASE_URL=" + kit_cdn_.base_url() +
         "\nQV_KIT_PUBLIC_KEY=" + kit_cdn_.public_key() +
         "\nQV_UPDATER_PUBKEY=" + cloud_.updates().public_key_setting() + "\nQV_VOICE_MODELS_BASE_URL=" + voice_.hub_base_url() +
         "\nQV_DEMO_EMAIL=" + kDemoEmail +
         "\nQV_DEMO_PASSWORD=" + kDemoPassword + "\nQV_DEMO_LIVE=" + live_.handle() +
         "\nQV_DEMO_GAME_KEY=" + kDemoGameKey + "\nQV_DEMO_GAME_ID=" + kDemoGameId +
         "\nQV_DEMO_ROBLOX_GAME_ID=" + kDemoRobloxGameId + "\n";
}

std::string Standins::banner() const {
  return "Quorvane stand-ins on 127.0.0.1 (Ctrl+C ends them)\n"
         "  cloud:      " + cloud_.base_url() + "  (QV_API_BASE_URL)\n"
         "  TikTok web: " + live_.base_url() + "  (QV_TIKTOK_BASE_URL)\n"
         "  overlays:   " + overlay_cdn_.base_url() + "  (QV_OVERLAY_CDN_BASE_URL)\n"
         "  kits:       " + kit_cdn_.base_url() + "  (QV_KIT_CDN_BASE_URL; the demo game's web kit, signed at start)\n"
         "  updates:    agent " + cloud_.updates().offered()->version +
             " signed at start (QV_UPDATER_PUBKEY); PUT {\"enabled\":true} to " +
             cloud_.base_url() + "/standins/flags/agent_auto_update downloads it by itself\n"
         "              POST /standins/releases/announce publishes it (latest.json, agent.update_available);\n"
         "              PUT {\"min_supported_version\":\"0.1.45000\"} to /standins/update-policy requires it,\n"
         "              PUT {\"enabled\":true} to /standins/flags/update_required answers older agents 426\n"
         "  voice pack: " + voice_.hub_base_url() + "  (QV_VOICE_MODELS_BASE_URL; a synthetic voice: sound, no words)\n"
         "  sign in as: " + kDemoEmail + " / " + kDemoPassword + "\n"
         "  game key:   " + kDemoGameKey + "  (header x-api-key of the local API, game \"" + kDemoGameName + "\")\n"
         "  live:       @" + live_.handle() + "  (observer capture of \"" + live_.handle() + "\")\n"
         "  Roblox:     \"" + kDemoRobloxGameName + "\" paired, its events go to /v1/agent/roblox/events\n";
}

}  // namespace qv::testing::standins
