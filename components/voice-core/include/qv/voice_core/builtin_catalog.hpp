// qv/voice_core/builtin_catalog.hpp - the catalogue the agent ships with.
//
// The built-in file table has a main part of 37 rows (per language in `Lang` order the fast,
// small and high models and the standard and high voices files, then "asr.small" and "asr.base")
// and a processing part of two rows (denoiser, speaker embedding). The voices table has 23 rows;
// every language offers all of them, the ones native to it first. Rows carry the deployment's
// repositories, pins and credits (deployment.hpp). `build_builtin_catalog` assembles the whole
// catalogue once, on first use, and shares it read-only.
// Lives on: any thread (constant tables, built once behind a thread-safe static).
#pragma once

#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_core/voice_profile.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::voice_core {

struct BuiltinFile {
  std::string id;
  std::string file;
  std::string repository;
  std::string revision;
  std::string sha256;
  std::string license;
  std::string attribution;
  std::uint64_t size = 0;
  std::optional<Lang> lang;
  ModelKind kind = ModelKind::TtsModel;
};

struct BuiltinVoiceRow {
  std::string name;
  std::string credit;
  std::string source_url;
  std::optional<Lang> native;
  Gender gender = Gender::Female;
  VoiceLicence licence = VoiceLicence::Cc0;
};

// The file-name stem of a language's speech files ("spanish", "english_2026-09", ...).
[[nodiscard]] std::string_view model_file_stem(Lang lang);

[[nodiscard]] std::span<const BuiltinFile> builtin_files();             // main part, 37 rows
[[nodiscard]] std::span<const BuiltinFile> builtin_processing_files();  // 2 rows

// The file entry of a row; `url` is "https://" hub host "/" repository "/resolve/" revision "/" file.
[[nodiscard]] CatalogFile hub_file_url(const BuiltinFile& row);

// The main-part row whose file name is exactly `file`.
[[nodiscard]] const BuiltinFile* builtin_model_by_file(std::string_view file);

struct PackFiles {
  std::string model_file;
  std::string voices_file;
  std::optional<CatalogPack> pack;  // when both files are main-part rows
};

// Small and fast share "qvtts-{stem}-voices.gguf"; high has "qvtts-{stem}_24l-voices.gguf".
[[nodiscard]] PackFiles model_file_name(Lang lang, Quality quality);

// A main-part row with a language as a catalogue model; none for the other rows.
[[nodiscard]] std::optional<CatalogModel> builtin_model_entry(const BuiltinFile& row);

[[nodiscard]] std::span<const BuiltinVoiceRow> builtin_voice_table();  // 23 rows

// The 23 voices for `lang`: those native to it first, then the others, each group in table order.
[[nodiscard]] std::vector<const BuiltinVoiceRow*> builtin_voice_order(Lang lang);

[[nodiscard]] CatalogVoice builtin_catalog_voice(const BuiltinVoiceRow& row, Lang lang);

// The built-in catalogue, assembled on first use.
[[nodiscard]] const Catalog& build_builtin_catalog();

// The voices-table row of a name (exact match).
[[nodiscard]] const BuiltinVoiceRow* builtin_voice_credit(std::string_view name);

// One of the four pack voices the engine refuses and a catalogue may not offer; the name is
// compared without regard to ASCII case.
[[nodiscard]] bool is_withheld_voice(std::string_view name);

// The language's default voice of a gender; never fails (row 0 when the name is not in the table).
[[nodiscard]] const BuiltinVoiceRow& default_voice(Lang lang, bool male);

// The profile of a built-in voice: id builtin:<code>:<name>, created_at_ms 0, pack_voice = name.
[[nodiscard]] VoiceProfile make_builtin_voice(Lang lang, std::string_view name, std::string display_name,
                                              Gender gender);

// The language's 23 voices in builtin_voice_order, as profiles named by voice_display_name.
[[nodiscard]] std::vector<VoiceProfile> builtin_voices(Lang lang);

}  // namespace qv::voice_core
