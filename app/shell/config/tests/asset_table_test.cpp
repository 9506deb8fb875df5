// tests/asset_table_test.cpp - embedded files: generation, lookup order, content types and policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qv/shell/asset_provider.hpp"
#include "shell/config/app_context.hpp"
#include "shell/config/asset_table.hpp"
#include "shell/config/embedded_assets.hpp"
#include "tests/fixture_files.hpp"
#include "tests/support/key_pair.hpp"

namespace qv::app::shell_config {
namespace asset_table_test {
namespace {

constexpr std::string_view kCsp = "default-src 'self'";

std::string header(const qv::shell::AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) {
      return value;
    }
  }
  return {};
}

TEST(ContentType, FollowsTheExtensionWithoutRegardToCase) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/INDEX.HTML", "text/html; charset=utf-8"},
      {"/agent-ui-75d29746576c512c.js", "text/javascript; charset=utf-8"},
      {"/tailwind-17c450bc85e8d27f.css", "text/css; charset=utf-8"},
      {"/agent-ui-75d29746576c512c_bg.wasm", "application/wasm"},
      {"/fonts/inter-latin-wght.woff2", "font/woff2"},
      {"/icon-256.png", "image/png"},
      {"/logo.svg", "image/svg+xml"},
      {"/manifest.json", "application/json"},
      {"/favicon.ico", "image/x-icon"},
      {"/README", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/.js", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) {
    EXPECT_EQ(content_type(key), type) << key;
  }
}

TEST(EmbeddedFixture, EveryFileRoundTripsThroughTheShellByteForByte) {
  const std::filesystem::path root = QV_TEST_FIXTURE_DIR;
  const AssetTable table(testing::fixture_files());
  std::vector<std::string> keys;
  for (const EmbeddedFile& file : table.files()) {
    keys.emplace_back(file.key);
  }
  // Sorted by key; names beginning with "." are left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"/about.html", "/app.js", "/docs/index.html", "/fonts/face.woff2",
                                            "/icon.png", "/index.html", "/module.wasm", "/style.css"}));
  for (const EmbeddedFile& file : table.files()) {
    const std::string original = testing::read_text(root / std::string(file.key.substr(1)));
    EXPECT_EQ(file.size_bytes, original.size()) << file.key;
    const auto asset = table.find(file.key);
    ASSERT_TRUE(asset) << file.key;
    EXPECT_EQ(asset->encoding, qv::shell::AssetEncoding::Brotli);
    EXPECT_EQ(asset->mime, content_type(file.key));
    const qv::shell::AssetResponse response = qv::shell::serve_asset(&table, file.key, kCsp);
    EXPECT_EQ(response.status, 200) << file.key;
    EXPECT_EQ(response.body, original) << file.key;
    EXPECT_EQ(response.mime, content_type(file.key));
  }
  EXPECT_FALSE(table.find("/.hidden"));
  EXPECT_FALSE(table.find("index.html"));
  EXPECT_FALSE(table.find("/docs"));
  EXPECT_GT(table.compressed_bytes(), 0U);
}

TEST(EmbeddedFixture, ThePathThenHtmlThenIndexThenTheStartPageAnswers) {
  const AssetTable table(testing::fixture_files());
  const std::filesystem::path root = QV_TEST_FIXTURE_DIR;
  const std::string start = testing::read_text(root / "index.html");
  const std::string about = testing::read_text(root / "about.html");
  const std::string docs = testing::read_text(root / "docs/index.html");
  const std::string script = testing::read_text(root / "app.js");
  const std::vector<std::pair<std::string_view, const std::string*>> cases = {
      {"/app.js", &script},   {"/about", &about},      {"/about.html", &about}, {"/docs", &docs},
      {"/docs/", &docs},      {"/", &start},           {"", &start},            {"/index.html", &start},
      {"/nowhere", &start},   {"/deep/er/path", &start}, {"/.hidden", &start},
  };
  for (const auto& [path, body] : cases) {
    const qv::shell::AssetResponse response = qv::shell::serve_asset(&table, path, kCsp);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.body, *body) << path;
  }
}

TEST(EmbeddedFixture, OnlyHtmlAnswersCarryTheConfiguredPolicy) {
  testing::TestKeyPair key;
  auto context = build_app_context(
      make_app_config(
          BuildSettings{"api.example.com", "cdn.example.com", "overlays.example.com", key.public_key_file(), {},
                        key.public_key_file(), "www.roblox.example"}),
      testing::fixture_files());
  ASSERT_TRUE(context) << context.error().message();
  const qv::shell::ShellConfig shell = make_shell_config(*context, {"quorvane-agent"});
  const std::string policy = context->config.content_security_policy();
  for (std::string_view path : {"/", "/about", "/docs/", "/nowhere"}) {
    const qv::shell::AssetResponse response = qv::shell::serve_asset(shell.assets.get(), path,
                                                                     shell.content_security_policy);
    EXPECT_EQ(header(response, "Content-Security-Policy"), policy) << path;
    EXPECT_TRUE(response.mime.starts_with("text/html")) << path;
  }
  for (std::string_view path : {"/app.js", "/style.css", "/module.wasm", "/fonts/face.woff2", "/icon.png"}) {
    const qv::shell::AssetResponse response = qv::shell::serve_asset(shell.assets.get(), path,
                                                                     shell.content_security_policy);
    EXPECT_EQ(header(response, "Content-Security-Policy"), "") << path;
  }
}

TEST(EmbeddedFixture, ADamagedFileIsAServerErrorNotAWrongPage) {
  std::vector<EmbeddedFile> files(testing::fixture_files().begin(), testing::fixture_files().end());
  for (EmbeddedFile& file : files) {
    if (file.key == "/app.js") {
      file.compressed = file.compressed.substr(0, file.compressed.size() / 2);
    }
  }
  const AssetTable table(files);
  EXPECT_EQ(qv::shell::serve_asset(&table, "/app.js", kCsp).status, 500);
}

TEST(EmbeddedUi, TheBuildsFilesHoldTheStartPageAndDecompressToTheirSizes) {
  const AssetTable table(embedded_ui_files());
  ASSERT_TRUE(table.find("/index.html"));
  for (const EmbeddedFile& file : table.files()) {
    ASSERT_TRUE(file.key.starts_with('/')) << file.key;
    const qv::shell::AssetResponse response = qv::shell::serve_asset(&table, file.key, kCsp);
    EXPECT_EQ(response.status, 200) << file.key;
    EXPECT_EQ(response.body.size(), file.size_bytes) << file.key;
  }
  const qv::shell::AssetResponse start = qv::shell::serve_asset(&table, "/", kCsp);
  EXPECT_NE(start.body.find("Quorvane"), std::string::npos);
  EXPECT_EQ(header(start, "Content-Security-Policy"), kCsp);
}

}  // namespace
}  // namespace asset_table_test
}  // namespace qv::app::shell_config
