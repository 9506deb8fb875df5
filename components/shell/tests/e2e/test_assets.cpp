// tests/e2e/test_assets.cpp - the test page, its script and its style, in an asset map.
#include "e2e/test_assets.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <map>
#include <vector>

namespace qv::shell::e2e {
namespace {

constexpr std::string_view kIntruderScript =
    R"JS(try{window.webkit.messageHandlers.qvShell.postMessage('guess\n{"kind":"invoke","id":1,"cmd":"e2e_intruder"}')}catch(e){})JS";

constexpr std::string_view kIndexHead = R"HTML(<!doctype html>
<html lang="es">
<head>
<meta charset="utf-8">
<title>Quorvane e2e</title>
<link rel="stylesheet" href="/style.css">
<script>window.inlineRan = true;</script>
<script src="/app.js"></script>
</head>
<body>
<h1>Quorvane</h1>
<p id="status">esperando al back end</p>
<iframe id="intruder" src=")HTML";

constexpr std::string_view kIndexTail = R"HTML("></iframe>
</body>
</html>
)HTML";

constexpr std::string_view kScript = R"JS(
(async () => {
  const heard = new Promise((resolve) => {
    qvShell.listen("e2e://pong", (event) => resolve(event.payload));
  });
  const frameLoaded = new Promise((resolve) => {
    const frame = document.getElementById("intruder");
    if (frame) frame.addEventListener("load", resolve); else resolve();
  });
  if (document.readyState === "loading") {
    await new Promise((resolve) => document.addEventListener("DOMContentLoaded", resolve));
  }
  const result = await qvShell.invoke("e2e_ping", { n: 41 });
  const event = await heard;
  let unknown = null;
  try {
    await qvShell.invoke("e2e_missing");
  } catch (error) {
    unknown = error.code;
  }
  document.getElementById("status").textContent = "pong " + result.n + " · " + event.from;
  await frameLoaded;
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  await qvShell.invoke("e2e_report", {
    result, event, unknown,
    inlineRan: window.inlineRan === true,
    app: qvShell.app,
  });
})();
)JS";

constexpr std::string_view kStyle = R"CSS(
body { margin: 0; background: #14110c; color: #f3d27a; font: 28px sans-serif; }
h1 { margin: 80px 0 0 80px; font-size: 72px; }
#status { margin-left: 80px; }
iframe { display: none; }
)CSS";

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' ||
                       b == '-' || b == '_';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0f];
    }
  }
  return out;
}

std::string script_hash(std::string_view script) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  unsigned char encoded[64];
  const int n = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n)) + "'";
}

std::vector<std::uint8_t> plain(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

class TestAssets final : public AssetProvider {
 public:
  TestAssets() {
    const std::string frame = "<script>" + std::string(kIntruderScript) + "</script>";
    const std::string index =
        std::string(kIndexHead) + "data:text/html," + percent_encoded(frame) + std::string(kIndexTail);
    entries_["/index.html"] = {plain(index), "text/html", AssetEncoding::Identity};
    entries_["/app.js"] = {brotli(kScript), "text/javascript", AssetEncoding::Brotli};
    entries_["/style.css"] = {plain(kStyle), "text/css", AssetEncoding::Identity};
  }
  std::optional<Asset> find(std::string_view key) const override {
    const auto it = entries_.find(std::string(key));
    if (it == entries_.end()) {
      return std::nullopt;
    }
    return Asset{it->second.data, it->second.mime, it->second.encoding};
  }

 private:
  struct Entry {
    std::vector<std::uint8_t> data;
    std::string mime;
    AssetEncoding encoding;
  };
  std::map<std::string, Entry> entries_;
};

}  // namespace

std::shared_ptr<const AssetProvider> test_assets() { return std::make_shared<TestAssets>(); }

std::string test_policy() {
  return "default-src 'self'; script-src 'self' " + script_hash(kIntruderScript) + "; frame-src data:";
}

}  // namespace qv::shell::e2e
