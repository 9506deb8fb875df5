// main/agent_context.hpp - building the embedded application context, and the cloud address.
//
// The context is built on a thread of its own with an 8 MiB stack, and the caller waits for it.
// The cloud API's base URL is the one of the build; a test run may point the agent at a fake
// cloud on this machine through QV_API_BASE_URL, which is honoured only for "http://" or
// "https://" URLs whose host is 127.0.0.1, [::1] or localhost, so the variable can never send
// the user's requests (and tokens) to another machine. Any other value stops the start-up: the
// person who set it expects a stand-in, not the production cloud.
//
// Lives on: the process entry's thread.
// Errors: a text for the error stream (the thread could not start, or the context failed; a
// refused QV_API_BASE_URL). The overlay CDN's base URL follows the same rule through
// QV_OVERLAY_CDN_BASE_URL, over the build's "https://<overlay_cdn_host>", and so does the kit
// CDN's through QV_KIT_CDN_BASE_URL, over the build's "https://<cdn_host>". A stand-in kit CDN
// signs with a key of its own: QV_KIT_PUBLIC_KEY (a minisign public key) replaces the build's kit
// key, and only together with a loopback QV_KIT_CDN_BASE_URL, so kits from the real CDN are always
// checked against the build's key.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "main/kits_area.hpp"
#include "shell/app_folders.hpp"
#include "shell/config/app_context.hpp"

namespace qv::app::main {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kApiBaseUrlVariable = "QV_API_BASE_URL";
inline constexpr std::string_view kOverlayCdnBaseUrlVariable = "QV_OVERLAY_CDN_BASE_URL";
inline constexpr std::string_view kVoiceModelsBaseUrlVariable = "QV_VOICE_MODELS_BASE_URL";
inline constexpr std::string_view kKitCdnBaseUrlVariable = "QV_KIT_CDN_BASE_URL";
inline constexpr std::string_view kKitPublicKeyVariable = "QV_KIT_PUBLIC_KEY";

[[nodiscard]] std::expected<shell_config::AppContext, std::string> build_context_on_own_thread();

// The loopback override when it is acceptable, nothing otherwise.
[[nodiscard]] std::optional<std::string> loopback_api_override(std::string_view url);

// The build's address when the variable is unset or empty, the override when it is acceptable, the
// refusal's text otherwise.
[[nodiscard]] std::expected<std::string, std::string> cloud_base_url(const shell_config::AppContext& context,
                                                                     const shell::EnvLookup& env);
[[nodiscard]] std::expected<std::string, std::string> overlay_cdn_base_url(const shell_config::AppContext& context,
                                                                           const shell::EnvLookup& env);
// The kits prefix ("<base>/kits/") and the kit signing key: the build's, or the loopback
// stand-in's with its key; the refusal's text for another CDN, or a key without a loopback CDN.
[[nodiscard]] std::expected<KitSource, std::string> kit_source(const shell_config::AppContext& context,
                                                               const shell::EnvLookup& env);

// Under a loopback override of the cloud the UI shows the images that stand-in serves (game covers,
// gift pictures): its origin joins the policy's img-src. The build's own address changes nothing.
void allow_images_from_cloud(shell_config::AppContext& context, std::string_view api_base_url);

// Where the speech-model downloads go in place of the catalogue's hosts: nothing (the catalogue's
// own addresses) when the variable is unset or empty, the loopback override when it is acceptable,
// the refusal's text otherwise.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> voice_models_base_url(const shell::EnvLookup& env);

}  // namespace qv::app::main
