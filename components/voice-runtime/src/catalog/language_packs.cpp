// qv/voice_runtime/catalog/language_packs.cpp - packs, language files and the language status.
#include "qv/voice_runtime/catalog/language_packs.hpp"

#include "qv/voice_core/builtin_catalog.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::Lang;
using voice_core::Quality;
using voice_engine::ModelFileState;
using voice_engine::ModelFileStatus;

// Works out which files a language needs, how much of them is on disk and which state to report,
// and keeps the table of running downloads. language_status drives it: for each pack, check_pack
// finds the two files through resolve_pack, verifies them against the models directory and folds
// their states into one. The table is shared between threads under a mutex, and its flags are how
// a cancel request reaches a running download. resolve_pack and language_files also serve the
// download, removal and engine code.
std::uint64_t remaining(const ModelFileStatus& file) {
  switch (file.state) {
    // A corrupt file counts at its full size, as if none of its bytes could be kept.
    case ModelFileState::Missing:
    case ModelFileState::Corrupt:
      return file.size;
    case ModelFileState::Partial:
      // The values are unsigned, so a partial file larger than its listed size would wrap to a
      // huge number without this test. Size 100 with 40 bytes gives 60; with 120 bytes it gives 0.
      return file.size > file.bytes ? file.size - file.bytes : 0;
    // An unverified file has nothing left to fetch, yet check_pack does not count it as ready, so
    // a pack can show 0 remaining bytes and still not be Ready.
    case ModelFileState::Unverified:
    case ModelFileState::Ready:
      return 0;
  }
  return 0;
}

// Corrupt and unverified files count as well, so a pack holding one with any bytes shows as
// Partial, not as NotDownloaded.
bool has_bytes(const ModelFileStatus& file) { return file.state != ModelFileState::Missing && file.bytes > 0; }

// Uses the real byte count for a partial file alone; the other present states, Corrupt included,
// count at the listed size.
std::uint64_t on_disk(const ModelFileStatus& file) {
  if (file.state == ModelFileState::Missing) return 0;
  return file.state == ModelFileState::Partial ? file.bytes : file.size;
}

// One verification result in two forms: language_status lists the summary for each pack and takes
// the per-file detail for the quality that was asked for.
struct PackCheck {
  QualityStatus status;
  std::vector<ModelFileStatus> files;
};

// Gives nullopt when the pack cannot be resolved, and language_status then leaves that pack out
// instead of failing.
std::optional<PackCheck> check_pack(const CatalogStore& store, const std::filesystem::path& models_dir, Lang lang,
                                    Quality quality, bool downloading) {
  auto pack = resolve_pack(store, lang, quality);
  if (!pack) return std::nullopt;
  PackCheck check{.status = {.quality = quality, .download_bytes = 0, .remaining_bytes = 0, .state = {}},
                  .files = {voice_engine::verify_model(models_dir, pack->model),
                            voice_engine::verify_model(models_dir, pack->voices)}};
  // With a ready model of 100 bytes and voices of 20 with 5 already fetched, download_bytes is 120
  // and remaining_bytes is 15.
  for (const auto& file : check.files) {
    check.status.download_bytes += file.size;
    check.status.remaining_bytes += remaining(file);
  }
  // The order of these tests sets the priority: Ready beats a running download, which beats
  // Partial. The downloading flag is per language, so a quality that is not ready shows
  // Downloading even when another quality is the one being fetched.
  const bool ready = std::ranges::all_of(check.files, [](const auto& f) { return f.state == ModelFileState::Ready; });
  if (ready) {
    check.status.state = QualityState::Ready;
  } else if (downloading) {
    check.status.state = QualityState::Downloading;
  } else if (std::ranges::any_of(check.files, has_bytes)) {
    check.status.state = QualityState::Partial;
  } else {
    check.status.state = QualityState::NotDownloaded;
  }
  return check;
}

}  // namespace

std::string_view quality_state_name(QualityState state) {
  switch (state) {
    case QualityState::Unavailable:
      return "unavailable";
    case QualityState::NotDownloaded:
      return "not_downloaded";
    case QualityState::Partial:
      return "partial";
    case QualityState::Downloading:
      return "downloading";
    case QualityState::Ready:
      return "ready";
  }
  // Reached only by a value outside the enumerators above.
  return "unavailable";
}

json::OrderedValue language_status_json(const LanguageStatus& status) {
  json::OrderedValue out = json::OrderedValue::object();
  out["lang"] = voice_core::lang_code(status.lang);
  out["name"] = status.name;
  out["enabled"] = status.enabled;
  out["quality"] = voice_core::quality_name(status.quality);
  out["state"] = quality_state_name(status.state);
  out["download_bytes"] = status.download_bytes;
  out["remaining_bytes"] = status.remaining_bytes;
  out["bytes_on_disk"] = status.bytes_on_disk;
  auto& qualities = out["qualities"] = json::OrderedValue::array();
  for (const auto& q : status.qualities) {
    json::OrderedValue quality = json::OrderedValue::object();
    quality["quality"] = voice_core::quality_name(q.quality);
    quality["download_bytes"] = q.download_bytes;
    quality["remaining_bytes"] = q.remaining_bytes;
    quality["state"] = quality_state_name(q.state);
    qualities.push_back(std::move(quality));
  }
  auto& files = out["files"] = json::OrderedValue::array();
  for (const auto& f : status.files) {
    json::OrderedValue file = json::OrderedValue::object();
    file["id"] = f.id;
    file["file"] = f.file;
    file["size"] = f.size;
    file["state"] = voice_engine::model_file_state_name(f.state);
    // The key is present for partial files only, so a reader of this JSON must treat it as
    // optional.
    if (f.state == ModelFileState::Partial) file["bytes"] = f.bytes;
    file["license"] = f.license;
    file["attribution"] = f.attribution;
    files.push_back(std::move(file));
  }
  return out;
}

// Replaces an entry that is already there, after which cancel() can no longer reach the earlier
// flag. Use try_add when a running download must not be displaced.
void LanguageDownloads::add(Lang lang, std::shared_ptr<std::atomic<bool>> cancel) {
  std::lock_guard lock(mutex_);
  running_[lang] = std::move(cancel);
}

// emplace leaves an existing entry alone, so the running download keeps its own flag and the
// caller gets false.
bool LanguageDownloads::try_add(Lang lang, std::shared_ptr<std::atomic<bool>> cancel) {
  std::lock_guard lock(mutex_);
  return running_.emplace(lang, std::move(cancel)).second;
}

void LanguageDownloads::remove(Lang lang) {
  std::lock_guard lock(mutex_);
  running_.erase(lang);
}

// Only raises the flag. The entry stays until remove(), so contains() goes on returning true while
// the download winds down. False means that no download was registered.
bool LanguageDownloads::cancel(Lang lang) const {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(lang);
  if (found == running_.end()) return false;
  // Dereferenced without a test, so a flag passed to add() or try_add() must not be null.
  found->second->store(true);
  return true;
}

bool LanguageDownloads::contains(Lang lang) const {
  std::lock_guard lock(mutex_);
  return running_.contains(lang);
}

bool is_downloading(const LanguageDownloads& downloads, Lang lang) { return downloads.contains(lang); }

// An unknown language, a quality it has no pack for and a pack naming an absent file all give the
// same InvalidInput error. The enabled mark is not looked at, so a disabled language still
// resolves.
std::expected<PackFiles, voice_core::VoiceError> resolve_pack(const CatalogStore& store, Lang lang, Quality quality) {
  // One snapshot serves every lookup below, so the language, its pack and its files come from the
  // same catalogue.
  const auto catalog = catalog_snapshot(store);
  const auto missing = [&] {
    return std::unexpected(voice_core::VoiceError(
        voice_core::Code::InvalidInput,
        fmt::format("el catálogo no ofrece {} en calidad {}", voice_core::lang_code(lang), voice_core::quality_name(quality))));
  };
  const auto* language = catalog->language(lang);
  if (language == nullptr) return missing();
  const auto pack = std::ranges::find(language->packs, quality, &voice_core::CatalogPack::quality);
  if (pack == language->packs.end()) return missing();
  const auto* model = catalog->find_file(pack->model);
  const auto* voices = catalog->find_file(pack->voices);
  if (model == nullptr || voices == nullptr) return missing();
  return PackFiles{*model, *voices};
}

// Joins the current catalogue with the built-in one, so files that just one of them lists are
// still counted on disk and found for removal.
std::vector<voice_core::CatalogFile> language_files(const CatalogStore& store, Lang lang) {
  std::vector<voice_core::CatalogFile> files;
  const auto take = [&](const voice_core::Catalog& catalog) {
    for (const auto* model : catalog.models_for(lang)) {
      // Duplicates are judged by file name, not by id. The current catalogue is taken first, so
      // its entry wins when both list the same name.
      if (std::ranges::find(files, model->file.file, &voice_core::CatalogFile::file) == files.end()) {
        files.push_back(model->file);
      }
    }
  };
  take(*catalog_snapshot(store));
  take(voice_core::build_builtin_catalog());
  return files;
}

LanguageStatus language_status(const CatalogStore& store, const std::filesystem::path& models_dir,
                               const LanguageDownloads& downloads, Lang lang, Quality quality) {
  const auto catalog = catalog_snapshot(store);
  const auto* language = catalog->language(lang);
  const bool downloading = is_downloading(downloads, lang);
  LanguageStatus status;
  status.lang = lang;
  status.quality = quality;
  status.enabled = language != nullptr && language->enabled;
  status.name = language != nullptr ? language->name : std::string(voice_core::lang_native_name(lang));
  // A disabled or unknown language gets no qualities and so ends up Unavailable below. The files
  // and byte totals of the asked quality are still filled in if its pack resolves.
  if (status.enabled) {
    for (const auto& pack : language->packs) {
      if (auto check = check_pack(store, models_dir, lang, pack.quality, downloading)) status.qualities.push_back(check->status);
    }
  }
  if (auto asked = check_pack(store, models_dir, lang, quality, downloading)) {
    status.files = std::move(asked->files);
    status.download_bytes = asked->status.download_bytes;
    status.remaining_bytes = asked->status.remaining_bytes;
  }
  // The state is read from the list built above, so it always agrees with the matching entry
  // there.
  const auto in_qualities = std::ranges::find(status.qualities, quality, &QualityStatus::quality);
  status.state = in_qualities != status.qualities.end() ? in_qualities->state : QualityState::Unavailable;
  // Covers the language's files of every quality, not just the asked pack, so bytes_on_disk can be
  // larger than download_bytes.
  for (const auto& file : language_files(store, lang)) status.bytes_on_disk += on_disk(voice_engine::verify_model(models_dir, file));
  return status;
}

}  // namespace qv::voice_runtime
