// Tests of the kit manifest: its exact keys, strict reading, and the value checks in their order.
#include "qv/kits_core/manifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kit_fixture.hpp"

namespace qv::kits_core {
namespace manifest_test {
namespace {

using nlohmann::ordered_json;

// Checks that a kit manifest is read strictly and then judged value by value. Each test starts
// from good_manifest(), changes it as JSON and sends its text through parse_kit_manifest; check()
// goes on to validate_kit_manifest when parsing succeeds. Unknown, missing or repeated keys fail
// in parsing, while the table of value checks also fixes which error wins when a manifest has
// several faults. The last test pins the error codes and the Spanish messages.
const std::string kDigest(64, 'a');

// Valid in each field, so a test that changes one value knows the cause of its error. The second
// file is 94371840 bytes, which is 90 * 1024 * 1024 and the largest size accepted; the table below
// refuses one byte more.
ordered_json good_manifest() {
  return {
      {"schema", "quorvane-kit/v1"},
      {"game_id", "0190f7a2-1c2b-7d3e-8f40-123456789abc"},
      {"slug", "my-kit"},
      {"name", "Mi kit"},
      {"version", "1.0.12"},
      {"target", "web"},
      {"git_commit", std::string(40, 'c')},
      {"entry", "index.html"},
      {"requires", {"shvdn3", "scripthookv"}},
      {"files", {{{"path", "index.html"}, {"sha256", kDigest}, {"size", 10}},
                 {{"path", "js/app.js"}, {"sha256", kDigest}, {"size", 94371840}}}},
  };
}

// Goes through the serialized text so that the strict parser sees the change too. A parse error is
// returned as it is, so the caller can't tell from the call alone which of the two steps refused
// the manifest.
std::expected<void, KitError> check(const ordered_json& manifest) {
  auto parsed = parse_kit_manifest(manifest.dump());
  if (!parsed) return std::unexpected(parsed.error());
  return validate_kit_manifest(*parsed);
}

TEST(KitManifest, ReadsTheTenKeys) {
  const auto parsed = parse_kit_manifest(good_manifest().dump());
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->slug, "my-kit");
  EXPECT_EQ(parsed->target, KitTarget::Web);
  EXPECT_EQ(parsed->entry, "index.html");
  // The order of the list in the JSON is kept.
  EXPECT_EQ(parsed->requires_, (std::vector<Requirement>{Requirement::Shvdn3, Requirement::ScriptHookV}));
  ASSERT_EQ(parsed->files.size(), 2U);
  EXPECT_EQ(parsed->files[1], (ManifestFile{"js/app.js", kDigest, 94371840}));
  EXPECT_TRUE(validate_kit_manifest(*parsed));

  // git_commit and entry may be null or absent (entry only for other targets).
  ordered_json minimal = good_manifest();
  minimal["git_commit"] = nullptr;
  // The target has to change along with the entry, because a web kit without an entry is refused.
  minimal["target"] = "gtav";
  minimal.erase("entry");
  EXPECT_TRUE(check(minimal));
  minimal.erase("git_commit");
  minimal["entry"] = nullptr;
  EXPECT_TRUE(check(minimal));
}

TEST(KitManifest, RefusesUnknownMissingAndRepeatedKeys) {
  ordered_json extra = good_manifest();
  // An added key fails the parse itself, and the message lists the accepted keys in a fixed order,
  // so adding or moving a manifest key changes this text.
  extra["description"] = "x";
  const auto unknown = parse_kit_manifest(extra.dump());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, Code::ManifestInvalid);
  EXPECT_EQ(unknown.error().detail,
            "unknown field `description`, expected one of `schema`, `game_id`, `slug`, `name`, `version`, `target`, "
            "`git_commit`, `entry`, `requires`, `files`");

  ordered_json file_extra = good_manifest();
  // The same strictness holds inside each element of files, with its own list of keys.
  file_extra["files"][0]["mode"] = 420;
  EXPECT_EQ(parse_kit_manifest(file_extra.dump()).error().detail,
            "unknown field `mode`, expected one of `path`, `sha256`, `size`");

  ordered_json missing = good_manifest();
  missing.erase("files");
  EXPECT_EQ(parse_kit_manifest(missing.dump()).error().detail, "missing field `files`");

  std::string repeated = good_manifest().dump();
  // A JSON object in memory holds a key once, so the repeat is put into the text. Position 1 is
  // just after the opening brace, which gives {"slug":"other","schema":... with the original slug
  // further on.
  repeated.insert(1, R"("slug":"other",)");
  EXPECT_EQ(parse_kit_manifest(repeated).error().detail, "duplicate field `slug`");

  ordered_json bad_target = good_manifest();
  // Target names are matched by exact case: "web" is accepted and "Web" is not.
  bad_target["target"] = "Web";
  EXPECT_EQ(parse_kit_manifest(bad_target.dump()).error().code, Code::ManifestInvalid);
  ordered_json bad_requirement = good_manifest();
  bad_requirement["requires"] = {"scripthook"};
  EXPECT_EQ(parse_kit_manifest(bad_requirement.dump()).error().code, Code::ManifestInvalid);
  ordered_json negative_size = good_manifest();
  // A negative size is refused while parsing, before any value check runs.
  negative_size["files"][0]["size"] = -1;
  EXPECT_EQ(parse_kit_manifest(negative_size.dump()).error().code, Code::ManifestInvalid);
  EXPECT_EQ(parse_kit_manifest("{").error().code, Code::ManifestInvalid);
}

TEST(KitManifest, ValueChecksInOrder) {
  struct Case {
    std::string what;
    std::function<void(ordered_json&)> change;
    // The full expected error, compared as a whole, so a case fixes the key or path and the reason
    // as well as the code.
    KitError error;
  };
  const auto invalid = [](std::string_view key) { return KitError::of(Code::ManifestInvalid, key); };
  // Some rows differ only in how they treat case. "INDEX.html" is a duplicate of "index.html",
  // because paths that differ only in case collide, whereas the entry "Index.html" doesn't match
  // "index.html", because an entry must name its file exactly. Rows with two faults show which
  // check comes first: an empty schema hides a bad game_id.
  const Case cases[] = {
      {"schema", [](ordered_json& m) { m["schema"] = "quorvane-kit/v2"; }, invalid("schema")},
      {"schema wins over game_id", [](ordered_json& m) { m["schema"] = ""; m["game_id"] = "x"; }, invalid("schema")},
      {"game_id", [](ordered_json& m) { m["game_id"] = "0190F7A2-1C2B-7D3E-8F40-123456789ABC"; }, invalid("game_id")},
      {"slug", [](ordered_json& m) { m["slug"] = "My_Kit"; }, invalid("slug")},
      {"empty name", [](ordered_json& m) { m["name"] = ""; }, invalid("name")},
      {"long name", [](ordered_json& m) { m["name"] = std::string(81, 'n'); }, invalid("name")},
      {"version", [](ordered_json& m) { m["version"] = "1.02.0"; }, invalid("version")},
      {"git_commit", [](ordered_json& m) { m["git_commit"] = std::string(40, 'C'); }, invalid("git_commit")},
      {"requires", [](ordered_json& m) { m["requires"] = {"shvdn3", "shvdn3"}; }, invalid("requires")},
      {"no files", [](ordered_json& m) { m["files"] = ordered_json::array(); }, invalid("files")},
      {"501 files",
       [](ordered_json& m) {
         // The new list also drops index.html, which the entry still names. The expected error is
         // "files", so the number of files is checked before the entry. The paths f0 to f500 are
         // all different, so no duplicate gets in the way.
         m["files"] = ordered_json::array();
         // The path is appended to: GCC 12 at -O3 misreads `"f" + std::string` as an overlapping copy.
         for (int i = 0; i < 501; ++i) {
           std::string path("f");
           path.append(std::to_string(i));
           m["files"].push_back({{"path", path}, {"sha256", kDigest}, {"size", 1}});
         }
       },
       invalid("files")},
      {"digest before any path",
       [](ordered_json& m) {
         // The first file has a bad path and the second a bad digest, yet the digest is reported.
         // The digests of all files are therefore checked before the path of any file, and a
         // single loop doing both per file would fail here.
         m["files"][0]["path"] = "../x";
         m["files"][1]["sha256"] = std::string(64, 'A');
       },
       invalid("files[js/app.js]")},
      {"size over 90 MiB", [](ordered_json& m) { m["files"][0]["size"] = 94371841; }, invalid("files[index.html]")},
      {"path rule", [](ordered_json& m) { m["files"][1]["path"] = "js/con.js"; },
       KitError::invalid_path("js/con.js", PathReason::ReservedName)},
      {"duplicate path", [](ordered_json& m) { m["files"][1]["path"] = "INDEX.html"; },
       KitError::invalid_path("INDEX.html", PathReason::Duplicate)},
      {"web without entry", [](ordered_json& m) { m.erase("entry"); }, invalid("entry")},
      {"entry names no file", [](ordered_json& m) { m["entry"] = "main.html"; }, invalid("entry")},
      {"entry in another case", [](ordered_json& m) { m["entry"] = "Index.html"; }, invalid("entry")},
      {"gtav with entry", [](ordered_json& m) { m["target"] = "gtav"; }, invalid("entry")},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so changes don't add up.
    ordered_json manifest = good_manifest();
    c.change(manifest);
    const auto result = check(manifest);
    // Must be fatal, since error() may be read only when the result holds one.
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what << ": " << result.error().message();
  }
}

TEST(KitErrors, CodesAndTexts) {
  EXPECT_EQ(KitError::of(Code::ReleaseInvalid, "slug").message(), "versión del kit inválida: slug");
  EXPECT_EQ(KitError::signature_invalid(SignatureFailure::KeyId).message(), "firma inválida: KeyId");
  EXPECT_EQ(KitError::of(Code::Busy).message(), "ya hay una instalación en curso para este juego");
  // A path error has its own Code but shares the command code of a bad manifest, so callers that
  // see only command codes can't tell the two apart.
  EXPECT_EQ(command_code(Code::InvalidPath), "manifest_invalid");
  EXPECT_EQ(command_code(Code::FolderNotWritable), "folder_not_writable");
  EXPECT_EQ(code_name(Code::SignatureInvalid), "KIT_SIGNATURE_INVALID");
  // Missing permission and a read-only file system both become FolderNotWritable. Other system
  // errors, such as a full disk, become InstallFailed with the system's text after the prefix.
  EXPECT_EQ(io_error(std::make_error_code(std::errc::permission_denied)), KitError::of(Code::FolderNotWritable));
  EXPECT_EQ(io_error(std::make_error_code(std::errc::read_only_file_system)).code, Code::FolderNotWritable);
  const KitError other = io_error(std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(other.code, Code::InstallFailed);
  // The expected text is taken from the standard library, so the test doesn't depend on the
  // platform's wording.
  EXPECT_EQ(other.message(), "error de archivos: " + std::make_error_code(std::errc::no_space_on_device).message());
}

}  // namespace
}  // namespace manifest_test
}  // namespace qv::kits_core
