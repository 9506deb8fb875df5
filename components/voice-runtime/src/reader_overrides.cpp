// qv/voice_runtime/reader_overrides.cpp - merge-patching reader settings with a live profile's overrides.
#include "qv/voice_runtime/reader_overrides.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"

#include <array>
#include <exception>
#include <string_view>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// Replaces the legacy switches of `patch` by the `audience` they stand for.
std::expected<void, VoiceError> resolve_legacy_switches(json::Value& patch) {
  constexpr std::array<std::string_view, 3> kKeys{"only_followers", "only_subscribers", "only_moderators"};
  // With none of the three keys present the patch stays as it came, so the audience already in the
  // settings survives the merge.
  if (!patch.contains(kKeys[0]) && !patch.contains(kKeys[1]) && !patch.contains(kKeys[2])) return {};
  std::array<bool, 3> flags{};
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const std::string key(kKeys[i]);
    const auto found = patch.find(key);
    if (found == patch.end()) continue;
    if (found->is_boolean()) {
      flags[i] = found->get<bool>();
    } else if (!found->is_null()) {
      return std::unexpected(VoiceError(Code::InvalidInput, fmt::format("reader_overrides: {} debe ser booleano", key)));
    }
    // Erased whether it held a boolean or null, so the merge cannot add a legacy key to the
    // settings document. A null leaves its flag false.
    patch.erase(found);
  }
  // An explicit audience wins over the switches, which by now have been type-checked and removed.
  if (patch.contains("audience")) return {};
  const auto roles = voice_chat::audience_from_legacy_flags(
      {}, {.only_followers = flags[0], .only_subscribers = flags[1], .only_moderators = flags[2]});
  // Reached even when every flag is false: {"only_followers": false} still replaces the settings'
  // audience with the one for no flags.
  patch["audience"] = json::to_sorted(json::write(roles));
  return {};
}

}  // namespace

std::expected<voice_chat::Wire, VoiceError> apply_reader_overrides(const voice_chat::Wire& settings,
                                                                   const json::Value& overrides) {
  if (overrides.is_null()) return settings;
  if (!overrides.is_object()) return std::unexpected(VoiceError(Code::InvalidInput, "reader_overrides debe ser un objeto"));
  // The switches are resolved in a copy because the caller's overrides are const.
  json::Value patch = overrides;
  if (auto legacy = resolve_legacy_switches(patch); !legacy) return std::unexpected(legacy.error());
  json::Value document;
  try {
    document = json::to_sorted(voice_chat::write_wire(settings));
    // Merge-patch rules apply: objects merge key by key, a null removes the key, and any other
    // value, arrays included, replaces the old one whole.
    document.merge_patch(patch);
  } catch (const std::exception& error) {
    return std::unexpected(VoiceError(Code::Io, error.what()));
  }
  // Reading the document back into Wire is what validates the patch: a value that Wire cannot take
  // is refused here as InvalidInput, while an exception during writing or merging is reported as
  // Io.
  auto merged = json::read_value<voice_chat::Wire>(document);
  if (!merged) {
    return std::unexpected(VoiceError(Code::InvalidInput, fmt::format("reader_overrides: {}", merged.error().message)));
  }
  return *merged;
}

}  // namespace qv::voice_runtime
