// Tests of the package assembler that the build runs over app/overlays/builtin: a kind that lacks
// a text its page or settings form looks up, or a text in one of the languages, stops the build
// with a message naming what is missing.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qv/testing/temp_folder.hpp"

namespace qv::app::overlays {
namespace assemble_test {
namespace {

using Json = nlohmann::ordered_json;

// Runs the assembler as a child process over a small package in a temporary folder and checks its
// exit status and its output. complete_kind supplies a kind that is accepted unchanged, assemble
// writes it to disk and runs the command, and the outcome carries back what the child printed. The
// refusal test changes one text per case, so the expected message can be tied to that change. A
// status of -1 stands for a child that could not be started or did not exit normally.
struct Outcome {
  int status = -1;
  std::string output;
};

// A kind with one field of each text-bearing attribute, one action and one plural family, in the
// two languages of the fixture package.
Json complete_kind() {
  // "length" sets unit_i18n and so has a "config.length.unit" text; "plain" has a unit without
  // that flag and no such text. The refusal cases rely on this difference, and on the four
  // "votes_" forms being complete.
  return Json::parse(R"({
    "id": "poll",
    "icon": "chart",
    "controls": {"schema": "quorvane-controls/v1", "config": [
      {"key": "length", "type": "int", "label": "Duración", "help": "En segundos", "default": 60,
       "unit": "s", "unit_i18n": true},
      {"key": "look", "type": "select", "label": "Aspecto", "default": "a",
       "options": [{"value": "a", "label": "A"}, {"value": "b", "label": "B"}]},
      {"key": "plain", "type": "bool", "label": "Simple", "default": false, "unit": "x"}
    ]},
    "texts": {
      "name": {"es": "Encuesta", "en": "Poll"},
      "hint": {"es": "Votos", "en": "Votes"},
      "title": {"es": "Encuesta", "en": "Poll"},
      "empty": {"es": "Nada", "en": "Nothing"},
      "config.length.label": {"es": "Duración", "en": "Length"},
      "config.length.help": {"es": "En segundos", "en": "In seconds"},
      "config.length.unit": {"es": "s", "en": "s"},
      "config.look.label": {"es": "Aspecto", "en": "Look"},
      "config.look.options.a": {"es": "A", "en": "A"},
      "config.look.options.b": {"es": "B", "en": "B"},
      "config.plain.label": {"es": "Simple", "en": "Plain"},
      "actions.open": {"es": "Abrir", "en": "Open"},
      "votes_one": {"es": "{{count}} voto", "en": "{{count}} vote"},
      "votes_few": {"es": "{{count}} votos", "en": "{{count}} votes"},
      "votes_many": {"es": "{{count}} de votos", "en": "{{count}} votes"},
      "votes_other": {"es": "{{count}} votos", "en": "{{count}} votes"}
    },
    "sources": {},
    "actions": [{"id": "open", "icon": "play", "do": []}]
  })");
}

// Writes a one-kind package around `kind` and runs the assembler over it.
Outcome assemble(const Json& kind) {
  const qv::testing::TempFolder folder("qv-overlays-assemble-");
  std::filesystem::create_directories(folder / "pkg/kinds");
  const auto write = [](const std::filesystem::path& path, const Json& value) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the assembler reads it.
    std::ofstream(path) << value.dump(2);
  };
  // The languages and the kind id have to agree with complete_kind and with the file name
  // poll.json written below.
  write(folder / "pkg/package.json",
        Json::parse(R"({"schema": "quorvane-overlays/v1", "version": "1.0.0", "requires": {"overlay_api": 2},
                        "languages": ["es", "en"], "kinds": ["poll"]})"));
  write(folder / "pkg/kinds/poll.json", kind);
  write(folder / "pkg/styles.json", Json::array());
  // popen passes on only standard output, so 2>&1 is needed for messages printed to standard error
  // to reach `output`.
  const std::string command = std::string(QV_OVERLAYS_ASSEMBLE) + " " + (folder / "pkg").string() + " " +
                              (folder / "out.cpp").string() + " " + (folder / "out.json").string() + " 2>&1";
  Outcome run;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  // The untouched outcome has status -1, which neither test accepts, so a failed start cannot pass
  // as a result.
  if (!pipe) return run;
  // fgets reads at most 511 characters at a time; longer lines arrive in pieces and are joined
  // again by the append.
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) run.output += buffer.data();
  // The deleter would throw the exit status away, so the pipe is released and closed by hand;
  // release also prevents a second pclose. Reading to the end first lets the child finish its
  // output.
  const int status = ::pclose(pipe.release());
  // pclose returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256, and
  // WEXITSTATUS turns it back into 1. The macro has a meaning only after a normal exit.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The baseline for the refusals below: if the fixture itself were refused, those cases would prove
// nothing about their own change.
TEST(AssembleManifest, AcceptsAKindWithEveryTextItNeeds) {
  const Outcome run = assemble(complete_kind());
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST(AssembleManifest, RefusesAMissingLanguageOrKey) {
  struct Case {
    const char* what;
    const char* pointer;  // the text (or list entry) removed or added
    const char* added;    // JSON text of an added value, or nullptr to remove
    const char* message;
  };
  // Dots are part of a key and only slashes separate steps, so "/texts/config.look.label" is the
  // key "config.look.label" inside "texts".
  const Case cases[] = {
      {"a language of a text", "/texts/hint/en", nullptr, "kind poll, text hint: no text in \"en\""},
      {"a language the package lacks", "/texts/hint/fr", R"("Votes")",
       "kind poll, text hint: a language the package does not list"},
      {"the empty text", "/texts/empty", nullptr, "kind poll: no text \"empty\""},
      {"a field label", "/texts/config.look.label", nullptr, "kind poll: no text \"config.look.label\""},
      {"a field help", "/texts/config.length.help", nullptr, "kind poll: no text \"config.length.help\""},
      {"a translated unit", "/texts/config.length.unit", nullptr, "kind poll: no text \"config.length.unit\""},
      {"an option label", "/texts/config.look.options.b", nullptr, "kind poll: no text \"config.look.options.b\""},
      {"an action label", "/texts/actions.open", nullptr, "kind poll: no text \"actions.open\""},
      {"a plural form", "/texts/votes_few", nullptr, "kind poll: plural text \"votes\" has no \"votes_few\""},
      {"the other form", "/texts/votes_other", nullptr, "kind poll: plural text \"votes\" has no \"votes_other\""},
      {"a label of no field", "/texts/config.gone.label", R"({"es": "Ido", "en": "Gone"})",
       "kind poll: text \"config.gone.label\" names no control field or action"},
      {"a unit shown as written", "/texts/config.plain.unit", R"({"es": "x", "en": "x"})",
       "kind poll: text \"config.plain.unit\" names no control field or action"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // A fresh copy for each case keeps the edits from piling up.
    Json kind = complete_kind();
    const Json::json_pointer pointer(test.pointer);
    if (test.added == nullptr) {
      // For "/texts/hint/en" the parent is "/texts/hint" and the erased key is "en"; the other
      // language stays.
      kind[pointer.parent_pointer()].erase(pointer.back());
    } else {
      // Indexing with a pointer creates the missing last key, which is how "fr" gets into "hint".
      kind[pointer] = Json::parse(test.added);
    }
    const Outcome run = assemble(kind);
    // Exactly 1 is asked for, so a crash (-1) or the shell's 127 for a command it cannot find does
    // not count as a refusal. EXPECT lets the remaining cases run after a failure.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(test.message), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace assemble_test
}  // namespace qv::app::overlays
