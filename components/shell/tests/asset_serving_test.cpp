// tests/asset_serving_test.cpp - which asset answers a path, and how it is sent.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qv/shell/asset_provider.hpp"

namespace qv::shell {
namespace asset_serving_test {
namespace {

// Checks serve_asset against an in-memory provider: which stored key answers a path, which headers
// go with it, and what comes back for compressed, damaged or absent assets. Each test fills its
// own MapProvider with plain or Brotli bytes and compares the response's status, body, type or
// headers.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> brotli(std::string_view text) {
  // The buffer starts at the encoder's upper bound; the call then sets size to the bytes written,
  // and the resize cuts off the rest.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// Matches keys exactly, so any fallback a test sees comes from serve_asset and not from the
// provider.
class MapProvider final : public AssetProvider {
 public:
  struct Entry {
    std::vector<std::uint8_t> data;
    std::string mime;
    AssetEncoding encoding;
  };
  void add(std::string key, std::vector<std::uint8_t> data, std::string mime,
           AssetEncoding encoding = AssetEncoding::Identity) {
    entries_[std::move(key)] = Entry{std::move(data), std::move(mime), encoding};
  }
  std::optional<Asset> find(std::string_view key) const override {
    const auto it = entries_.find(std::string(key));
    if (it == entries_.end()) {
      return std::nullopt;
    }
    return Asset{it->second.data, it->second.mime, it->second.encoding};
  }

 private:
  std::map<std::string, Entry> entries_;
};

constexpr std::string_view kCsp = "default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'";

TEST(AssetServing, PathsFallBackToHtmlThenIndexThenTheStartPage) {
  MapProvider provider;
  provider.add("/index.html", bytes("start"), "text/html");
  provider.add("/about.html", bytes("about"), "text/html");
  provider.add("/docs/index.html", bytes("docs"), "text/html");
  provider.add("/app.js", bytes("js"), "text/javascript");
  // A decoy: /app.js exists under its own name, so the exact key must win before .html is tried.
  provider.add("/app.js.html", bytes("never"), "text/html");
  struct Case {
    std::string path;
    std::string body;
  };
  // For example, /about has no entry of its own and is answered by /about.html, /docs by
  // /docs/index.html, and /missing by the start page, still with status 200. A trailing slash
  // changes nothing.
  const std::vector<Case> cases = {
      {"", "start"},          {"/", "start"},       {"/index.html", "start"}, {"/about", "about"},
      {"/about.html", "about"}, {"/docs", "docs"},    {"/docs/", "docs"},       {"/app.js", "js"},
      {"/missing", "start"},  {"/deep/missing/", "start"},
  };
  for (const Case& c : cases) {
    const AssetResponse response = serve_asset(&provider, c.path, kCsp);
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(response.body, c.body) << c.path;
  }
}

TEST(AssetServing, OnlyHtmlCarriesTheContentSecurityPolicy) {
  MapProvider provider;
  // The type carries a charset, so the policy must be added for HTML with parameters too, not just
  // for a bare text/html.
  provider.add("/index.html", bytes("<!doctype html>"), "text/html; charset=utf-8");
  provider.add("/app.wasm", bytes("\0asm"), "application/wasm");
  const AssetResponse page = serve_asset(&provider, "/index.html", kCsp);
  // ASSERT stops the test here, because the lines below index the first header.
  ASSERT_EQ(page.headers.size(), 1U);
  EXPECT_EQ(page.headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(page.headers[0].second, kCsp);
  const AssetResponse wasm = serve_asset(&provider, "/app.wasm", kCsp);
  EXPECT_EQ(wasm.mime, "application/wasm");
  EXPECT_TRUE(wasm.headers.empty());
}

TEST(AssetServing, BrotliAssetsAreDecompressedAndDamagedOnesFail) {
  // 100000 equal characters compress to very little, so the body must grow far beyond its stored
  // size to match.
  const std::string script(100000, 'x');
  MapProvider provider;
  provider.add("/index.html", brotli("<p>hola</p>"), "text/html", AssetEncoding::Brotli);
  provider.add("/big.js", brotli(script), "text/javascript", AssetEncoding::Brotli);
  std::vector<std::uint8_t> damaged = brotli("some text that will be cut");
  // Half a stream is still marked as Brotli but cannot be decoded to its end, which must give
  // status 500 and plain text instead of a partial script.
  damaged.resize(damaged.size() / 2);
  provider.add("/damaged.js", damaged, "text/javascript", AssetEncoding::Brotli);

  EXPECT_EQ(serve_asset(&provider, "/", kCsp).body, "<p>hola</p>");
  EXPECT_EQ(serve_asset(&provider, "/big.js", kCsp).body, script);
  const AssetResponse broken = serve_asset(&provider, "/damaged.js", kCsp);
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.mime, "text/plain");
}

// The fallback needs /index.html: with only /app.js stored, an unknown path gives 404.
TEST(AssetServing, WithoutAStartPageUnknownPathsAreNotFound) {
  MapProvider provider;
  provider.add("/app.js", bytes("js"), "text/javascript");
  EXPECT_EQ(serve_asset(&provider, "/missing", kCsp).status, 404);
  // A null provider is a valid argument and answers 404, even for the start page.
  EXPECT_EQ(serve_asset(nullptr, "/index.html", kCsp).status, 404);
}

}  // namespace
}  // namespace asset_serving_test
}  // namespace qv::shell
