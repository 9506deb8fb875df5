// qv/shell/asset_provider.hpp - where the pages of the application's own origin come from.
//
// The window's pages are served from an asset provider: a lookup from an asset key (the file's
// path with a leading "/", "/index.html") to its bytes, its MIME type and whether the bytes are
// stored as they are or brotli-compressed. `serve_asset` answers one request of the web view: it
// tries the path, the path followed by ".html", the path followed by "/index.html" and finally
// "/index.html" (an empty path means "/index.html"), so any unknown path serves the start page;
// it decompresses a brotli asset and adds the content-security policy to every HTML page.
//
// Lives on: any thread; a provider must answer from any thread at once (it is immutable).
// Errors: a missing start page is a 404 answer, a damaged brotli asset a 500 answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::shell {

enum class AssetEncoding : std::uint8_t { Identity, Brotli };

// Views into storage the provider keeps for as long as it lives.
struct Asset {
  std::span<const std::uint8_t> bytes;
  std::string_view mime;  // "text/html", "application/wasm"
  AssetEncoding encoding = AssetEncoding::Identity;
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  [[nodiscard]] virtual std::optional<Asset> find(std::string_view key) const = 0;
};

struct AssetResponse {
  int status = 200;
  std::string mime;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// `provider` may be null: every path is then a 404 answer.
[[nodiscard]] AssetResponse serve_asset(const AssetProvider* provider, std::string_view path,
                                        std::string_view content_security_policy);

}  // namespace qv::shell
