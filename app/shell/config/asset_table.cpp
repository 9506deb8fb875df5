// shell/config/asset_table.cpp - exact lookups in the embedded files and their content types.
#include "shell/config/asset_table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace qv::app::shell_config {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain; charset=utf-8"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
}};

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) {
    return false;
  }
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::ranges::equal(tail, suffix, [](char a, char b) {
    const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
    return lower == b;
  });
}

}  // namespace

std::string_view content_type(std::string_view key) noexcept {
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  for (const auto& [extension, type] : kTypes) {
    if (name.size() > extension.size() && ends_with_ignoring_case(name, extension)) {
      return type;
    }
  }
  return "application/octet-stream";
}

AssetTable::AssetTable(std::span<const EmbeddedFile> files) : files_(files.begin(), files.end()) {
  std::ranges::sort(files_, {}, &EmbeddedFile::key);
}

std::optional<qv::shell::Asset> AssetTable::find(std::string_view key) const {
  const auto it = std::ranges::lower_bound(files_, key, {}, &EmbeddedFile::key);
  if (it == files_.end() || it->key != key) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(it->compressed.data()),
                                            it->compressed.size());
  return qv::shell::Asset{bytes, content_type(it->key), qv::shell::AssetEncoding::Brotli};
}

std::size_t AssetTable::compressed_bytes() const noexcept {
  std::size_t total = 0;
  for (const EmbeddedFile& file : files_) {
    total += file.compressed.size();
  }
  return total;
}

}  // namespace qv::app::shell_config
