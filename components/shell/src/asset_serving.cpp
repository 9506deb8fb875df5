// qv/shell/asset_serving.cpp - answers a web view request from the asset provider.
#include "qv/shell/asset_provider.hpp"

#include <array>

#include "brotli_decode.hpp"

namespace qv::shell {
namespace {

// The largest asset this shell decompresses; the web UI's biggest file is about 10 MiB.
constexpr std::size_t kMaxAssetBytes = 256UL * 1024 * 1024;

// Tries the path itself, then as a page name, then as a folder, and ends at the start page. For
// "/settings/" the keys are "/settings", "/settings.html", "/settings/index.html" and
// "/index.html", in that order. The first hit wins.
std::optional<Asset> find_with_fallbacks(const AssetProvider& provider, std::string_view path) {
  std::string base(path);
  while (!base.empty() && base.back() == '/') {
    base.pop_back();
  }
  // "/" is stripped to an empty string and goes straight to the start page, because the candidates
  // would otherwise include ".html".
  if (!base.empty()) {
    const std::array<std::string, 3> candidates{base, base + ".html", base + "/index.html"};
    for (const std::string& key : candidates) {
      if (auto asset = provider.find(key)) {
        return asset;
      }
    }
  }
  // An unknown path therefore gets the start page, not a 404; `serve_asset` answers 404 only when
  // there is no provider or this last lookup finds nothing.
  return provider.find("/index.html");
}

bool is_html(std::string_view mime) { return mime.starts_with("text/html"); }

AssetResponse failure(int status, std::string text) {
  AssetResponse response;
  response.status = status;
  response.mime = "text/plain";
  response.body = std::move(text);
  return response;
}

}  // namespace

AssetResponse serve_asset(const AssetProvider* provider, std::string_view path,
                          std::string_view content_security_policy) {
  if (provider == nullptr) {
    return failure(404, "not found");
  }
  const std::optional<Asset> asset = find_with_fallbacks(*provider, path);
  if (!asset) {
    return failure(404, "not found");
  }
  AssetResponse response;
  response.mime = std::string(asset->mime);
  if (asset->encoding == AssetEncoding::Brotli) {
    // The limit bounds the decompressed size, which the compressed bytes do not reveal. A decoding
    // failure becomes a 500 with the decoder's message as its text.
    auto body = brotli_decode(asset->bytes, kMaxAssetBytes);
    if (!body) {
      return failure(500, body.error().message());
    }
    response.body = std::move(*body);
  } else {
    response.body.assign(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size());
  }
  // Decided by the MIME prefix, so "text/html; charset=utf-8" counts too, and so does the start
  // page served as a fallback. An empty policy sends no header at all.
  if (is_html(response.mime) && !content_security_policy.empty()) {
    response.headers.emplace_back("Content-Security-Policy", std::string(content_security_policy));
  }
  return response;
}

}  // namespace qv::shell
