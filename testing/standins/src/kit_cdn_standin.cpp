// standins/kit_cdn_standin.cpp - the demo game's web kit, signed at start and served by range.
#include "kit_cdn_standin.hpp"

#include <fstream>
#include <iterator>

#include "games_standin.hpp"

namespace qv::testing::standins {
namespace {

// Builds a small web kit from two texts held in memory, serves the resulting zip from its own
// local server and describes it in a release record. The address, size, hash and signature in that
// record come from the same build as the served bytes, and the public key comes from the same
// packager, so they all belong together.
constexpr const char* kSlug = "demo-keyboard";
constexpr const char* kVersion = "1.0.0";

// Tied to the script below, which looks up the `status` element; the script tag comes last in the
// body so that element exists when it runs.
const char* const kPage = R"(<!doctype html>
<html lang="es">
<head><meta charset="utf-8"><title>Teclado de la demo</title><link rel="icon" href="data:,">
<style>body{font-family:sans-serif;background:#101418;color:#f4f6f8;display:grid;place-items:center;
height:100vh;margin:0}
#keys{font-size:3rem;letter-spacing:.4rem}</style></head>
<body><main><h1>Teclado de la demo</h1><p id="keys">W A S D</p><p id="status">Kit web servido por el agente</p></main>
<script src="game.js"></script></body>
</html>
)";

const char* const kScript = R"(document.getElementById("status").textContent += " en " + location.host;
)";

}  // namespace

KitCdnStandin::KitCdnStandin() {
  // One name, "demo-keyboard-1.0.0.zip", serves for the file on disk, the route and the release's
  // address, so these cannot drift apart.
  const std::string file = std::string(kSlug) + "-" + kVersion + ".zip";
  const BuiltKit kit = packager_.build({kDemoGameId, kSlug, kDemoGameName, kVersion, "web", "index.html",
                                        {{"index.html", kPage}, {"game.js", kScript}}},
                                       folder_.path() / file);
  // Read in binary so the served bytes match the hash and size of the build.
  std::ifstream in(kit.zip, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  cdn_.on("GET", "/kits/" + file).reply_ranged(std::move(bytes)).header("Content-Type", "application/zip");
  release_ = {{"release_id", "0190a8b2-d3e0-7000-8000-0000000000a1"},
              {"version", kVersion},
              {"target", "web"},
              {"url", cdn_.base_url() + "/kits/" + file},
              {"size_bytes", kit.size_bytes},
              {"sha256", kit.sha256},
              {"signature", kit.signature},
              {"notes", "Primera versión del kit web de la demo."},
              {"published_at", "2026-01-01T00:00:00Z"}};
}

std::string KitCdnStandin::public_key() const {
  const std::string text = packager_.public_key_file();
  // The first line is dropped as a heading: "heading\nKEY\r\n" gives "KEY". Text without a line
  // break is taken whole.
  const std::size_t line = text.find('\n');
  std::string key = line == std::string::npos ? text : text.substr(line + 1);
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  return key;
}

}  // namespace qv::testing::standins
