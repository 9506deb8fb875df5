// Tests of voice resolution, the active voices and the default voice of a language.
#include "qv/voice_runtime/voices/selection.hpp"

#include "cloned_voice_fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/voice_id.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qv::voice_runtime {
namespace selection_test {
namespace {

using test::ClonedVoice;
using test::put_file;
using test::slurp;
using voice_core::Gender;
using voice_core::Lang;

// Checks how a voice id becomes a profile, which voice speaks a language when none is usable, and
// how the chosen voices are stored. Small in-memory catalogues are attached to a copied
// VoiceStore, while ClonedVoice supplies a signed voice on disk. The last tests drive the locks:
// two stores updating one file, and what readers and writers get after an exception has escaped
// from a locked section.
voice_core::CatalogVoice catalog_voice(std::string lang, std::string name, Gender gender, bool native) {
  voice_core::CatalogVoice voice;
  // The id is built before lang and name are moved from; later it would be built from moved-from
  // strings. "fr" and "zoe" give "builtin:fr:zoe".
  voice.id = "builtin:" + lang + ":" + name;
  voice.lang = std::move(lang);
  voice.pack_voice = std::move(name);
  voice.gender = gender;
  voice.native = native;
  return voice;
}

// A catalogue store whose only voices are French ones (one region-tagged Spanish entry too).
std::shared_ptr<CatalogStore> store_with(std::shared_ptr<voice_core::Catalog> catalog) {
  CatalogRecord record;
  record.catalog = std::move(catalog);
  return std::make_shared<CatalogStore>(std::filesystem::path{}, voice_core::default_catalog_policy(), "0.1.0", record,
                                        [] { return std::int64_t{0}; });
}

std::shared_ptr<CatalogStore> french_catalog() {
  auto catalog = std::make_shared<voice_core::Catalog>();
  // zoe stands before lea, so a female default of lea can only come from the native flag and not
  // from position. marc is the only male voice.
  catalog->voices = {catalog_voice("es-ES", "pepa", Gender::Female, true),
                     catalog_voice("fr", "zoe", Gender::Female, false),
                     catalog_voice("fr", "marc", Gender::Male, false),
                     catalog_voice("fr", "lea", Gender::Female, true),
                     catalog_voice("fr", "zera", Gender::Female, false)};  // listed, but withheld
  return store_with(catalog);
}

std::string first_table_voice() { return voice_core::builtin_voice_table().front().name; }

TEST(ResolveVoiceTest, ResolutionTable) {
  ClonedVoice voice;
  const std::string table_voice = first_table_voice();
  struct Case {
    std::string id;
    bool with_catalog;
    std::string expected;  // the resolved id, or the error text
  };
  // "ES-es" resolves to plain "es", so case and region drop out of the id. With the French
  // catalogue attached, the built-in table's voice is still accepted for es but refused for fr,
  // where the catalogue's own list decides.
  const Case cases[] = {
      {"builtin:ES-es:" + table_voice, false, "builtin:es:" + table_voice},
      {"builtin:es:", false, "entrada inválida: id no apto: builtin:es:"},
      {"builtin:es:nadie", false, "entrada inválida: voz desconocida: builtin:es:nadie"},
      {"builtin:fr:zera", true, "entrada inválida: voz desconocida: builtin:fr:zera"},
      {"builtin:fr:zoe", true, "builtin:fr:zoe"},
      {"builtin:fr:" + table_voice, true, "entrada inválida: voz desconocida: builtin:fr:" + table_voice},
      {"builtin:es:" + table_voice, true, "builtin:es:" + table_voice},  // es-ES never counts as Spanish
      {"builtin:es:pepa", true, "entrada inválida: voz desconocida: builtin:es:pepa"},
      {"mi-voz", false, "mi-voz"},
      {"otra-voz", false, "entrada inválida: perfil inexistente: otra-voz"},
      {".oculta", false, "entrada inválida: id no apto: .oculta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A fresh copy for each case keeps a catalogue attached in one from reaching the next.
    VoiceStore store = voice.store;
    if (c.with_catalog) store.catalog = french_catalog();
    auto resolved = resolve_voice(store, c.id);
    // One comparison serves both outcomes: a resolved case compares its id, a refused one its
    // error text, so a wrong outcome prints what was returned.
    EXPECT_EQ(resolved ? resolved->id : resolved.error().display(), c.expected);
  }
  VoiceStore with_catalog = voice.store;
  with_catalog.catalog = french_catalog();
  auto zoe = resolve_voice(with_catalog, "builtin:fr:zoe").value();
  // The display name is capitalised, while pack_voice below keeps the catalogue's spelling.
  EXPECT_EQ(zoe.name, "Zoe");
  EXPECT_EQ(zoe.gender, Gender::Female);
  EXPECT_EQ(std::get<voice_core::BuiltinSource>(zoe.source).pack_voice, "zoe");
}

TEST(ResolveVoiceTest, ClonedProfileFaults) {
  struct Case {
    std::string_view name;
    std::function<void(ClonedVoice&)> spoil;
    std::string_view error;
  };
  const Case cases[] = {
      {"invalid record", [](ClonedVoice& v) { put_file(v.folder / "profile.json", "{\"id\": 1}"); },
       "error de archivos: "},
      {"fails validation",
       [](ClonedVoice& v) {
         // Swaps the six characters of "Mi voz" for one space, so the JSON still parses and only
         // the name check can refuse it: a blank name counts as empty. Both reads finish before
         // put_file truncates the file.
         put_file(v.folder / "profile.json",
                  std::string(slurp(v.folder / "profile.json")).replace(slurp(v.folder / "profile.json").find("Mi voz"), 6, " "));
       },
       "entrada inválida: perfil mi-voz: nombre vacío"},
      {"id differs from its folder",
       [](ClonedVoice& v) { std::filesystem::rename(v.folder, v.folder.parent_path() / "copia"); },
       "entrada inválida: id distinto en copia"},
      {"attestation refused", [](ClonedVoice& v) { put_file(v.folder / "es.state", "x"); },
       "consentimiento rechazado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClonedVoice voice;
    c.spoil(voice);
    // The rename case moves the folder away, so its voice has to be asked for by the new folder
    // name; the other cases keep "mi-voz".
    const std::string id = std::filesystem::exists(voice.folder) ? "mi-voz" : "copia";
    auto resolved = resolve_voice(voice.store, id);
    ASSERT_FALSE(resolved.has_value());
    // Only the start is compared, because the invalid record case lists just the prefix of its
    // message.
    EXPECT_TRUE(resolved.error().display().starts_with(c.error)) << resolved.error().display();
  }
}

TEST(ActiveVoiceTest, FallbacksOfTheActiveVoice) {
  ClonedVoice voice;
  VoiceSelection selection;
  // No folder has this name, so the Spanish choice cannot be resolved.
  selection.active[Lang::Es] = "desaparecida";
  const auto always = [](Lang) { return true; };
  const auto never = [](Lang) { return false; };
  const std::string spanish_default = voice_core::builtin_voice_id(Lang::Es, voice_core::default_voice(Lang::Es, false).name);
  {
    // The capture must exist before the call to see its event, and the block ends it before the
    // later calls.
    log::ScopedCapture logs;
    auto chosen = active_voice_for_lang(selection, Lang::Es, Lang::Es, voice.store, never);
    EXPECT_EQ(chosen->id, spanish_default);
    const auto events = logs.sink().events_with_key("voice.runtime.active_missing");
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].text("id"), "desaparecida");
    EXPECT_EQ(events[0].text("error"), "entrada inválida: perfil inexistente: desaparecida");
  }
  selection.active[Lang::En] = "mi-voz";
  // A voice chosen for English is used although its profile is Spanish and the predicate answers
  // false.
  EXPECT_EQ(active_voice_for_lang(selection, Lang::Es, Lang::En, voice.store, never)->id, "mi-voz");
  // French has no chosen voice here and is not the language in the second argument, so the
  // predicate decides: false gives no voice, true gives one. OtherLangs::Skip then gives none even
  // when the predicate is true.
  EXPECT_FALSE(active_voice_for_lang(selection, Lang::Es, Lang::Fr, voice.store, never).has_value());
  EXPECT_TRUE(active_voice_for_lang(selection, Lang::Es, Lang::Fr, voice.store, always).has_value());
  selection.other_langs = OtherLangs::Skip;
  EXPECT_FALSE(active_voice_for_lang(selection, Lang::Es, Lang::Fr, voice.store, always).has_value());
  // With French as the second argument too, a voice comes back although the predicate is false and
  // Skip is still set.
  EXPECT_EQ(active_voice_for_lang(selection, Lang::Fr, Lang::Fr, voice.store, never)->lang, Lang::Fr);
}

TEST(DefaultVoiceTest, ThreePassesThenTheBuiltInDefault) {
  const auto catalog = french_catalog();
  EXPECT_EQ(default_voice_for_lang(catalog.get(), Lang::Fr, Gender::Female).id, "builtin:fr:lea");  // native first
  // Gender outranks the native flag: marc is not native, yet he is picked over the native lea.
  EXPECT_EQ(default_voice_for_lang(catalog.get(), Lang::Fr, Gender::Male).id, "builtin:fr:marc");
  auto catalog_zoe = std::make_shared<voice_core::Catalog>();
  catalog_zoe->voices = {catalog_voice("fr", "zoe", Gender::Female, false)};
  const auto only_zoe = store_with(catalog_zoe);
  EXPECT_EQ(default_voice_for_lang(only_zoe.get(), Lang::Fr, Gender::Male).id, "builtin:fr:zoe");  // any voice
  // The catalogue lists no German voice, so the answer is the built-in default, and a null
  // catalogue store leads to a voice of the same gender.
  const auto& male = voice_core::default_voice(Lang::De, true);
  EXPECT_EQ(default_voice_for_lang(catalog.get(), Lang::De, Gender::Male).id, voice_core::builtin_voice_id(Lang::De, male.name));
  EXPECT_EQ(default_voice_for_lang(nullptr, Lang::De, Gender::Male).gender, male.gender);
}

TEST(ActiveVoicesFileTest, WrittenInLanguageOrderAndReadBack) {
  testing::TempFolder root("qv-active-");
  const auto voices = root / "voices";
  // The folder does not exist yet: a missing file reads as no choices, not as an error, and the
  // write that follows has to create the folder.
  EXPECT_EQ(load_active_voices(voices).value(), ActiveVoices{});
  ASSERT_TRUE(write_active_voices(voices, {}));
  EXPECT_EQ(slurp(voices / "active.json"), "{}");
  const ActiveVoices active{{Lang::Nl, "b"}, {Lang::Es, "a"}};
  ASSERT_TRUE(write_active_voices(voices, active));
  // Spanish comes first in the file although it was given second, and no newline ends the text.
  EXPECT_EQ(slurp(voices / "active.json"), "{\n  \"es\": \"a\",\n  \"nl\": \"b\"\n}");
  EXPECT_EQ(load_active_voices(voices).value(), active);
  put_file(voices / "active.json", R"({"es": "a", "es": "c"})");
  // A repeated language is accepted and the last value wins, unlike a voice profile, where a
  // repeated field is an error.
  EXPECT_EQ(load_active_voices(voices).value().at(Lang::Es), "c");
  put_file(voices / "active.json", R"({"xx": "a"})");
  // An unknown language code fails the whole file instead of being skipped.
  EXPECT_EQ(load_active_voices(voices).error().code(), voice_core::Code::Io);
}

TEST(ActiveVoicesFileTest, TwoStoresSharingTheLockNeverLoseAnUpdate) {
  testing::TempFolder root("qv-active-");
  VoiceStore first = VoiceStore::open(root / "voices");
  VoiceStore second = VoiceStore::open(root / "voices");
  // An update reads the file, changes it and writes it back. With one lock for both stores these
  // cycles cannot interleave; otherwise one thread could write back a copy that lacks the other's
  // latest value.
  second.active_lock = first.active_lock;  // an old and a new runtime of one owner
  std::filesystem::create_directories(root / "voices");
  constexpr int kRounds = 100;
  auto writer = [](const VoiceStore& store, Lang lang) {
    for (int i = 0; i < kRounds; ++i) {
      // ASSERT_TRUE returns from the enclosing function, so the lambda must return void; a failure
      // ends only that thread's writer.
      ASSERT_TRUE(update_active_voices(store, [&](ActiveVoices& active) { active[lang] = std::to_string(i); }));
    }
  };
  // std::thread copies its arguments, so std::cref is needed to pass the store itself.
  std::thread a(writer, std::cref(first), Lang::Es);
  std::thread b(writer, std::cref(second), Lang::En);
  a.join();
  b.join();
  // The last round writes i = 99, so both languages must end at "99"; a lost update would leave an
  // older number or a missing entry.
  const ActiveVoices expected{{Lang::Es, std::to_string(kRounds - 1)}, {Lang::En, std::to_string(kRounds - 1)}};
  EXPECT_EQ(load_active_voices(root / "voices").value(), expected);


  // An exception leaving the locked section poisons the lock for good. The second store shares it,
  // so its update is refused and the clear never reaches the file.
  EXPECT_THROW((void)first.active_lock->with([](auto&) -> int { throw std::runtime_error("x"); }), std::runtime_error);
  auto broken = update_active_voices(second, [](ActiveVoices& active) { active.clear(); });
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().detail(), "voces activas: lock envenenado");
  EXPECT_EQ(load_active_voices(root / "voices").value(), expected);
}

TEST(ActiveVoicesFileTest, ABrokenSelectionLockReadsAsTheDefault) {
  Guarded<VoiceSelection> selection;
  VoiceSelection stored;
  stored.active[Lang::Es] = "x";
  stored.other_langs = OtherLangs::Skip;
  // The stored value differs from the default in both fields, so the two snapshots below cannot be
  // confused.
  ASSERT_TRUE(selection.replace(stored));
  EXPECT_EQ(active_selection_snapshot(selection).other_langs, OtherLangs::Skip);
  EXPECT_THROW((void)selection.with([](auto&) -> int { throw std::runtime_error("x"); }), std::runtime_error);
  // Reading a poisoned selection gives the default and not the last stored value, whereas an
  // update of the active voices reports an error.
  EXPECT_EQ(active_selection_snapshot(selection), VoiceSelection{});
}

}  // namespace
}  // namespace selection_test
}  // namespace qv::voice_runtime
