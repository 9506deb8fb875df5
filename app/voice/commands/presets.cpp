// voice/commands/presets.cpp - listing, templating, saving, deleting and activating presets.
#include "voice/commands/presets.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "qv/voice_runtime/preset_ops.hpp"
#include "qv/voice_runtime/reader_slots.hpp"
#include "qv/voice_runtime/voices/selection.hpp"
#include "voice/quality.hpp"

namespace qv::app::voice {
namespace {

using voice_core::VoiceError;
using voice_runtime::PresetList;
using voice_runtime::VoicePreset;

// Serves the preset commands on a running runtime, keeping in step the presets file, the preset in
// force in the reader and the event sent to the interface. Each command asks for the runtime first
// and returns the error if there is none. Save, delete and activate publish only after their
// change has succeeded; delete and activate then load the list again, so the answer reflects the
// store.
VoiceError unknown_preset(const std::string& id) {
  std::string detail = "perfil de lectura inexistente: ";
  detail.append(id);
  return VoiceError(voice_core::Code::InvalidInput, std::move(detail));
}

// Removes every preset with `id` from "presets.json" under the store lock; refuses an unknown id
// and then leaves the file as it was.
std::expected<void, VoiceError> remove_stored_preset(const voice_runtime::PresetStore& store, const std::string& id) {
  // The read, the edit and the write share one hold of the lock, so no other holder can change the
  // file between them and have its change overwritten.
  auto removed = store.lock->with([&](std::monostate&) -> std::expected<void, VoiceError> {
    auto list = voice_runtime::read_presets_file(store.path);
    if (!list) return std::unexpected(list.error());
    if (std::ranges::none_of(list->presets, [&](const VoicePreset& p) { return p.id == id; })) {
      return std::unexpected(unknown_preset(id));
    }
    std::erase_if(list->presets, [&](const VoicePreset& p) { return p.id == id; });
    // Without this the file would name an active preset it no longer holds. Deleting "b" while "a"
    // is active leaves the active id at "a".
    if (list->active == id) list->active.reset();
    return voice_runtime::write_presets_file(store.path, *list);
  });
  // The outer failure comes from the lock, the inner result from the callback, so the two are
  // unwrapped separately.
  if (!removed) return std::unexpected(voice_runtime::broken_preset_store());
  return *removed;
}

}  // namespace

void publish_presets(const VoiceService& voice) {
  // Without an event target this does nothing, so callers need not check for one.
  if (voice.ui_events()) emit_presets(voice, *voice.ui_events());
}

std::expected<PresetList, VoiceError> voice_presets_list(VoiceService& voice) {
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(running.error());
  return voice_runtime::load_presets(**running);
}

std::expected<VoicePreset, VoiceError> voice_preset_template(VoiceService& voice, const PresetTemplateArgs& args) {
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(running.error());
  const voice_runtime::VoiceRuntime& runtime = **running;
  const std::string voice_id =
      voice_runtime::default_voice_for_lang(runtime.catalog().get(), args.lang, voice_core::Gender::Female).id;
  VoicePreset preset = voice_runtime::new_preset("", args.lang, voice_id);
  // The template takes the configured quality and is only returned: nothing is stored or published
  // until it comes back through voice_preset_save.
  preset.quality = runtime.config().quality;
  return preset;
}

std::expected<VoicePreset, VoiceError> voice_preset_save(VoiceService& voice, const PresetSaveArgs& args) {
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(running.error());
  // Normalised with the same call as the preset preview, so both work from the same form of the
  // preset. A failed commit returns before anything is published.
  auto saved = voice_runtime::commit_preset(**running, voice_runtime::normalize_preset(args.preset));
  if (!saved) return saved;
  publish_presets(voice);
  return saved;
}

std::expected<PresetList, VoiceError> voice_preset_delete(VoiceService& voice, const PresetIdArgs& args) {
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(running.error());
  voice_runtime::VoiceRuntime& runtime = **running;
  // Read before the removal, and from the reader's slots rather than the file's active id, since
  // what matters below is the preset the reader is using.
  const std::optional<VoicePreset> in_force = voice_runtime::current_preset(*runtime.slots());
  const bool was_in_force = in_force && in_force->id == args.id;
  if (auto removed = remove_stored_preset(runtime.presets(), args.id); !removed) {
    return std::unexpected(removed.error());
  }
  // With its preset gone, the reader returns to none and to the volume in the settings. Deleting a
  // preset that is not in force skips this and leaves the reader as it is.
  if (was_in_force) {
    runtime.make_preset_current(std::nullopt);
    runtime.set_reader_volume(voice.settings().volume);
  }
  publish_presets(voice);
  return voice_runtime::load_presets(runtime);
}

std::expected<PresetList, VoiceError> voice_preset_activate(VoiceService& voice, const PresetActivateArgs& args) {
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(running.error());
  voice_runtime::VoiceRuntime& runtime = **running;
  // The loaded list is not used; loading it first means an unreadable store refuses the call
  // before the reader is changed.
  if (auto listed = voice_runtime::load_presets(runtime); !listed) return std::unexpected(listed.error());
  if (auto applied = voice_runtime::apply_preset(runtime, args.id); !applied) return std::unexpected(applied.error());
  // No id means no preset, so the volume comes from the settings again; with an id this step is
  // skipped, so it does not override what apply_preset did.
  if (!args.id) runtime.set_reader_volume(voice.settings().volume);
  publish_presets(voice);
  return voice_runtime::load_presets(runtime);
}

}  // namespace qv::app::voice
