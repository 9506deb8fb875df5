// Tests of the consent attestation and the installation key.
#include "qv/voice_runtime/attest/attestation.hpp"
#include "qv/voice_runtime/attest/install_key.hpp"

#include "../voices/cloned_voice_fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace qv::voice_runtime {
namespace attestation_test {
namespace {

using test::ClonedVoice;
using test::put_file;
using test::slurp;

// Replaces every match of from. The search resumes after the inserted text, so a replacement that
// contains the pattern, such as the one that adds "zz" behind the opening quote of the MAC, is
// applied once instead of matching itself again. The pattern must not be empty, since an empty one
// matches everywhere and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(AttestationTest, AFreshlyWrittenVoiceVerifiesWithItsCapture) {
  ClonedVoice voice;
  auto capture = verify_attestation(voice.store, voice.profile);
  ASSERT_TRUE(capture.has_value()) << capture.error().display();
  EXPECT_EQ(std::get<MicCapture>(*capture).device, "USB");
  put_file(voice.folder / "notes.txt", "not covered");  // an extra file is not compared
  EXPECT_TRUE(verify_attestation(voice.store, voice.profile).has_value());
}

TEST(AttestationTest, EveryRejectionLogsItsReason) {
  struct Case {
    std::string_view why;
    std::function<void(ClonedVoice&)> spoil;
  };
  // Builds a step that edits the JSON text on disk without signing it again, so the MAC stays that
  // of the old contents. The views are captured by value and point at string literals, so they
  // remain valid when the step runs later.
  const auto edit_attestation = [](std::string_view from, std::string_view to) {
    return [=](ClonedVoice& v) {
      put_file(v.folder / "attestation.json", replace_all(slurp(v.folder / "attestation.json"), from, to));
    };
  };
  // "mac distinto" appears twice because it has two causes: the signed contents changed under the
  // same key, or the key changed under the same contents.
  const Case cases[] = {
      {"sin firma", [](ClonedVoice& v) { std::filesystem::remove(v.folder / "attestation.json"); }},
      {"firma ilegible", [](ClonedVoice& v) { put_file(v.folder / "attestation.json", "{\"v\": 1"); }},
      {"versión de firma desconocida", edit_attestation("\"v\": 1", "\"v\": 2")},
      {"mac mal formado", edit_attestation("\"mac\": \"", "\"mac\": \"zz")},
      {"mac distinto", edit_attestation("\"USB\"", "\"Otro\"")},
      {"mac distinto", [](ClonedVoice& v) {
         // Without its key file the reopened store works with a fresh key, so the untouched
         // attestation no longer matches.
         std::filesystem::remove(v.folder.parent_path() / ".install-key");
         v.store = VoiceStore::open(v.folder.parent_path());
       }},
      {"archivos firmados distintos de los del perfil",
       [](ClonedVoice& v) {
         // The profile now names a file that the signed list lacks. The attestation itself is
         // intact, which is why the reason is the list and not the MAC.
         std::get<voice_core::ClonedSource>(v.profile.source).state_files[voice_core::Lang::En] = "en.state";
       }},
      {"archivo cambiado o ausente", [](ClonedVoice& v) { put_file(v.folder / "es.state", "changed"); }},
      {"archivo cambiado o ausente", [](ClonedVoice& v) { std::filesystem::remove(v.folder / "ref.wav"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case damages files on disk, so it needs a voice of its own.
    ClonedVoice voice;
    c.spoil(voice);
    // Capturing starts after the damage is done, so the single event expected below can only come
    // from the verification.
    log::ScopedCapture logs;
    auto refused = verify_attestation(voice.store, voice.profile);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code(), voice_core::Code::ConsentRejected);
    // The caller gets the same code and item for every cause; the precise reason is found only in
    // the log event.
    EXPECT_EQ(refused.error().items(), std::vector<std::string>{std::string(kProfileUnverified)});
    const auto events = logs.sink().events_with_key("voice.runtime.profile_unverified");
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].text("why"), c.why);
  }
}

TEST(AttestationTest, MacCaseAndDigestCase) {
  ClonedVoice voice;
  const std::string text = slurp(voice.folder / "attestation.json");
  // The search text is 8 characters long, so this is the index of the first MAC digit.
  const auto mac_at = text.find("\"mac\": \"") + 8;
  std::string upper_mac = text;
  // A 32-byte MAC is 64 hex digits. Only the letters a to f change here, and verification must
  // accept either case.
  for (std::size_t i = mac_at; i < mac_at + 64; ++i) upper_mac[i] = static_cast<char>(std::toupper(upper_mac[i]));
  put_file(voice.folder / "attestation.json", upper_mac);
  EXPECT_TRUE(verify_attestation(voice.store, voice.profile).has_value());
}

TEST(AttestationTest, AFileCaptureIsRefused) {
  ClonedVoice voice;
  // Writing the profile again replaces the microphone attestation with one for a file capture,
  // made by the regular writer instead of by editing the text.
  ASSERT_TRUE(write_voice_profile(voice.store, voice.profile, FileCapture{}));
  EXPECT_NE(slurp(voice.folder / "attestation.json").find("\"capture\": {\n    \"kind\": \"file\"\n  },"),
            std::string::npos);
  log::ScopedCapture logs;
  auto refused = verify_attestation(voice.store, voice.profile);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), voice_core::Code::ConsentRejected);
  // A file capture is reported under its own event, so the log tells it apart from an attestation
  // that fails to verify.
  EXPECT_EQ(logs.count("voice.runtime.profile_from_file"), 1U);
  EXPECT_EQ(logs.count("voice.runtime.profile_unverified"), 0U);
}

TEST(AttestationTest, TheSignedMessageAndAKnownAnswerHmac) {
  // The map sorts its keys by byte, so "A" comes before "b" whatever the order of insertion. The
  // signed text has to be the same on each run, or the MAC would not match.
  const std::map<std::string, std::string> files{{"b", "2"}, {"A", "1"}};
  EXPECT_EQ(attestation_message(MicCapture{"M\"ic"}, files), R"([1,{"kind":"mic","device":"M\"ic"},{"A":"1","b":"2"}])");
  EXPECT_EQ(attestation_message(FileCapture{}, {}), R"([1,{"kind":"file"},{}])");

  const std::string key_hex(64, '0');
  const std::string message = "[1,{\"kind\":\"file\"},{}]";
  // openssl computes the same HMAC independently. The printf form adds no newline, which would
  // change the digest, and the single quotes let the JSON's double quotes through the shell.
  const std::string command =
      "printf '%s' '" + message + "' | openssl dgst -sha256 -mac HMAC -macopt hexkey:" + key_hex + " -r";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  char out[128] = {};
  ASSERT_NE(std::fgets(out, sizeof out, pipe.get()), nullptr);
  // With -r the digest comes first on the line, so its first 64 characters are the hex form and
  // the rest is cut off.
  EXPECT_EQ(to_hex(hmac_sha256(*parse_hex32(key_hex), message)), std::string(out, 64));
}

TEST(AttestationTest, SafeNamesAndHex) {
  // Two dots in a row are refused even inside a name, as in "a..b", not only as a whole path step.
  for (std::string_view bad : {"", ".", "..", "a/b", "a\\b", "a..b"}) EXPECT_FALSE(is_safe_file_name(bad)) << bad;
  EXPECT_TRUE(is_safe_file_name("take1.wav"));
  // Upper-case digits and a final newline are accepted, but the digits must number exactly 64.
  EXPECT_TRUE(parse_hex32(std::string(64, 'A') + "\n").has_value());
  EXPECT_FALSE(parse_hex32(std::string(63, 'a')).has_value());
  EXPECT_FALSE(parse_hex32(std::string(63, 'a') + "g").has_value());
  EXPECT_FALSE(macs_equal(std::string_view("ab"), std::string_view("abc")));
}

TEST(InstallKeyTest, CreatedPrivateOnceAndReadBack) {
  testing::TempFolder root("qv-key-");
  // The test does not create the "voices" folder; asking for the key has to do that.
  InstallKeyCell cell(root / "voices" / ".install-key");
  const auto key = installation_key(cell).value();
  struct stat info {};
  ASSERT_EQ(::stat(cell.path().c_str(), &info), 0);
  // The mask keeps the permission bits alone, because st_mode also holds the file type.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(slurp(cell.path()), to_hex(key));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "voices"), {}), 1);  // no temporary left
  // A second cell on the same path has no key in memory, so an equal result shows that the key was
  // read from the file and not made anew.
  InstallKeyCell again(cell.path());
  EXPECT_EQ(installation_key(again).value(), key);
}

TEST(InstallKeyTest, KeyFileForms) {
  testing::TempFolder root("qv-key-");
  const auto path = root / ".install-key";
  put_file(path, std::string(64, 'a') + "\n");
  InstallKeyCell with_newline(path);
  EXPECT_TRUE(installation_key(with_newline).has_value());
  put_file(path, std::string(63, 'a'));
  // A new cell makes sure the short file is really read, not answered with the key obtained above.
  // The 63 digits are refused and no new key replaces them.
  InstallKeyCell short_key(path);
  auto refused = installation_key(short_key);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().detail(), "clave de instalación inválida: " + path.string());

  InstallKeyCell broken(path);
  // An exception thrown while the slot is held poisons the cell. The file still has the short key,
  // so the next error shows that the poisoning is reported ahead of the file's contents.
  EXPECT_THROW((void)broken.slot().with([](auto&) -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(installation_key(broken).error().detail(), "clave envenenada");
}

TEST(InstallKeyTest, TwoProcessesCreatingTheKeyEndWithOne) {
  // The outcome of a race depends on timing, so it is run 20 times, each in a new folder.
  for (int round = 0; round < 20; ++round) {
    testing::TempFolder root("qv-key-");
    const auto path = root / ".install-key";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child blocks on the pipe until the parent is ready, so both ask for the key at nearly
    // the same time. It leaves through _exit, which skips the destructors; otherwise its copy of
    // the folder object could clean up files the parent still needs.
    if (child == 0) {
      char go = 0;
      (void)::read(ready[0], &go, 1);
      InstallKeyCell cell(path);
      auto key = installation_key(cell);
      const std::string hex = key ? to_hex(*key) : "fail";
      put_file(root / "child.txt", hex);
      ::_exit(0);
    }
    InstallKeyCell cell(path);
    (void)::write(ready[1], "g", 1);
    const auto key = installation_key(cell);
    // The child is waited for before anything is checked, so "child.txt" is complete and a failed
    // assertion leaves no child behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(key.has_value());
    // Both processes and the file must agree: whichever loses the race has to take the winner's
    // key.
    EXPECT_EQ(slurp(root / "child.txt"), to_hex(*key));
    EXPECT_EQ(slurp(path), to_hex(*key));
  }
}

}  // namespace
}  // namespace attestation_test
}  // namespace qv::voice_runtime
