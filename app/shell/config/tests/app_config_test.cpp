// tests/app_config_test.cpp - the configuration's values, its checks, and the context built from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "qv/shell/asset_provider.hpp"
#include "qv/text/encoding.hpp"
#include "shell/config/app_context.hpp"
#include "shell/config/embedded_assets.hpp"
#include "shell/config/inline_scripts.hpp"
#include "shell/config/semantic_version.hpp"
#include "shell/config/window_icon.hpp"
#include "shell/config/updater_key.hpp"
#include "tests/fixture_files.hpp"
#include "tests/support/key_pair.hpp"

namespace qv::app::shell_config {
namespace app_config_test {
namespace {

std::string decoded(std::string_view base64) {
  const auto bytes = text::base64_decode(base64);
  EXPECT_TRUE(bytes);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class AppConfigTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = new testing::TestKeyPair(); }
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }

  static BuildSettings settings() {
    return BuildSettings{"api.example.com",        "cdn.example.com",
                         "overlays.example.com",   key_->public_key_file(),
                         {script_hash_source("alert('Hello, world.');")}, key_->public_key_file(),
                         "www.roblox.example"};
  }

  static testing::TestKeyPair* key_;
};

testing::TestKeyPair* AppConfigTest::key_ = nullptr;

TEST_F(AppConfigTest, HoldsTheIdentityTheMainWindowAndThePluginSettings) {
  const AppConfig config = make_app_config(settings());
  EXPECT_EQ(config.identity.product_name, "Quorvane");
  EXPECT_EQ(config.identity.main_binary_name, "Quorvane");
  EXPECT_EQ(config.identity.version, "0.1.44153");
  EXPECT_EQ(config.identity.identifier, "com.quorvane.agent");

  ASSERT_EQ(config.windows.size(), 1U);
  const WindowConfig* main = config.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(config.window("other"), nullptr);
  EXPECT_EQ(main->title, "Quorvane");
  EXPECT_EQ(main->start_path, "/index.html");
  EXPECT_EQ((std::vector{main->width, main->height, main->min_width, main->min_height}),
            (std::vector{1280, 800, 800, 640}));
  EXPECT_TRUE(main->create_at_start && main->centered && main->resizable && main->maximizable && main->minimizable &&
              main->closable && main->focus_on_show && main->focusable && main->decorations && main->shadow &&
              main->file_drop && main->link_preview && main->theme_follows_system && main->standard_title_bar);
  EXPECT_FALSE(main->visible || main->fullscreen || main->maximized || main->transparent || main->always_on_top ||
               main->always_on_bottom || main->visible_on_all_workspaces || main->content_protected ||
               main->skip_taskbar || main->hidden_title || main->accept_first_mouse || main->incognito ||
               main->zoom_hotkeys || main->browser_extensions || main->scripts_disabled);

  EXPECT_EQ(config.frontend.dist_dir, "../ui/dist");
  EXPECT_EQ(config.frontend.dev_url, "http://localhost:1420/");
  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png", "icons/icon.icns",
                                                           "icons/icon.ico"}));
  EXPECT_EQ(config.deployment.cloud_api_base_url(), "https://api.example.com");

  EXPECT_EQ(config.plugins.size(), 2U);
  EXPECT_EQ(config.deep_link_schemes(), std::vector<std::string>{"quorvane"});
  EXPECT_EQ(json::to_text(*config.plugin_settings("deep-link")), R"({"desktop":{"schemes":["quorvane"]}})");
  const json::Value* updater = config.plugin_settings("updater");
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->at("endpoints"),
            json::Value::array({"https://api.example.com/v1/agent/releases/{{target}}/{{arch}}/{{current_version}}"}));
  EXPECT_EQ(updater->at("requireSignedVersion"), true);
  EXPECT_EQ(updater->at("windows"), (json::Value{{"installMode", "passive"}}));
  const std::string pubkey = updater->at("pubkey").get<std::string>();
  EXPECT_EQ(pubkey.size(), 152U);
  EXPECT_EQ(decoded(pubkey), key_->public_key_file());
  EXPECT_EQ(config.plugin_settings("opener"), nullptr);

  EXPECT_TRUE(check_app_config(config)) << check_app_config(config).error().message();
}

TEST_F(AppConfigTest, PolicyTextNamesTheStartPageScriptHashesAndTheDeploymentHostsInOrder) {
  EXPECT_EQ(make_app_config(settings()).content_security_policy(),
            "default-src 'self'; "
            "script-src 'self' 'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng=' 'wasm-unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: https://api.example.com https://cdn.example.com https://overlays.example.com; "
            "font-src 'self'; "
            "connect-src 'self' ipc: http://ipc.localhost; "
            "frame-src http://127.0.0.1:* https://overlays.example.com");
}

TEST_F(AppConfigTest, TheBuildsOwnSettingsPassTheirChecksAndCarryTheCommittedPublicKey) {
  const AppConfig config = make_app_config();
  EXPECT_TRUE(check_app_config(config)) << check_app_config(config).error().message();
  EXPECT_EQ(decoded(config.plugin_settings("updater")->at("pubkey").get<std::string>()),
            testing::read_text(QV_TEST_UPDATER_PUBKEY_FILE));
  EXPECT_EQ(config.deployment.kit_public_key, testing::read_text(QV_TEST_KIT_PUBKEY_FILE));
  EXPECT_EQ(config.deployment.kits_prefix(), "https://" + config.deployment.cdn_host + "/kits/");
}

// The hashes are made from the page the build embeds, so the policy can never fall behind it; no
// other inline script may run.
TEST_F(AppConfigTest, TheBuildsScriptSourcesAreItsOwnOriginTheEmbeddedStartPagesScriptsAndWasm) {
  const AssetTable embedded(embedded_ui_files());
  const qv::shell::AssetResponse page = qv::shell::serve_asset(&embedded, "/index.html", "");
  ASSERT_EQ(page.status, 200);
  std::vector<std::string> expected = {"'self'"};
  for (const std::string& script : inline_scripts(page.body)) {
    expected.push_back(script_hash_source(script));
  }
  expected.emplace_back("'wasm-unsafe-eval'");
  if (page.body.find("id=\"vexa-splash\"") != std::string::npos) {
    EXPECT_EQ(expected.size(), 3U) << "the built start page holds its one splash script";
  }

  const AppConfig config = make_app_config();
  const auto script_src = std::ranges::find(config.csp, std::string("script-src"), &CspDirective::name);
  ASSERT_NE(script_src, config.csp.end());
  EXPECT_EQ(script_src->sources, expected);
  const auto style_src = std::ranges::find(config.csp, std::string("style-src"), &CspDirective::name);
  ASSERT_NE(style_src, config.csp.end());
  EXPECT_EQ(style_src->sources, (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
}

TEST_F(AppConfigTest, ChecksRefuseWhatABuildSettingOrAnEditCouldGetWrong) {
  struct Case {
    const char* name;
    std::function<void(AppConfig&)> change;
    Code expected;
  };
  const auto set_updater = [](std::string key, json::Value value) {
    return [key = std::move(key), value = std::move(value)](AppConfig& c) { c.plugins["updater"][key] = value; };
  };
  const auto set_pubkey_file = [&](std::string file) { return set_updater("pubkey", public_key_setting(file)); };
  const std::string good = key_->public_key_file();
  const std::string comment = good.substr(0, good.find('\n') + 1);
  const std::string key_line = good.substr(good.find('\n') + 1);
  std::string other_id = comment;
  other_id[other_id.size() - 2] = other_id[other_id.size() - 2] == '0' ? '1' : '0';
  std::string legacy_line = key_line;  // "RW" is Base64 of "E" followed by "d": swap it for "ED"
  legacy_line.replace(0, 3, "RUR");

  const std::vector<Case> cases = {
      {"short version", [](AppConfig& c) { c.identity.version = "0.1"; }, Code::InvalidVersion},
      {"leading zero", [](AppConfig& c) { c.identity.version = "0.01.44153"; }, Code::InvalidVersion},
      {"pre-release", [](AppConfig& c) { c.identity.version = "0.1.44153-beta"; }, Code::InvalidVersion},
      {"dev url without scheme", [](AppConfig& c) { c.frontend.dev_url = "localhost:1420"; }, Code::InvalidUrl},
      {"dev url of another scheme", [](AppConfig& c) { c.frontend.dev_url = "ftp://localhost/"; }, Code::InvalidUrl},
      {"host that changes the policy",
       [](AppConfig& c) { c.deployment.cdn_host = "cdn.example.com; script-src *"; }, Code::InvalidHost},
      {"empty host", [](AppConfig& c) { c.deployment.cloud_api_host = ""; }, Code::InvalidHost},
      {"host label with a leading dash", [](AppConfig& c) { c.deployment.overlay_cdn_host = "-x.example.com"; },
       Code::InvalidHost},
      {"second window", [](AppConfig& c) { c.windows.push_back(c.windows.front()); }, Code::InvalidWindow},
      {"window of another label", [](AppConfig& c) { c.windows.front().label = "other"; }, Code::InvalidWindow},
      {"size below the minimum", [](AppConfig& c) { c.windows.front().width = 640; }, Code::InvalidWindow},
      {"no directives", [](AppConfig& c) { c.csp.clear(); }, Code::InvalidPolicy},
      {"repeated directive", [](AppConfig& c) { c.csp.push_back(c.csp.front()); }, Code::InvalidPolicy},
      {"source with a separator", [](AppConfig& c) { c.csp[3].sources.push_back("https://a; script-src *"); },
       Code::InvalidPolicy},
      {"directive without sources", [](AppConfig& c) { c.csp[0].sources.clear(); }, Code::InvalidPolicy},
      {"missing updater", [](AppConfig& c) { c.plugins.erase("updater"); }, Code::InvalidPluginSettings},
      {"extra plugin", [](AppConfig& c) { c.plugins["opener"] = json::Value::object(); }, Code::InvalidPluginSettings},
      {"deep-link scheme that is not a scheme",
       [](AppConfig& c) { c.plugins["deep-link"]["desktop"]["schemes"] = json::Value::array({"1bad"}); },
       Code::InvalidPluginSettings},
      {"no deep-link schemes",
       [](AppConfig& c) { c.plugins["deep-link"]["desktop"]["schemes"] = json::Value::array(); },
       Code::InvalidPluginSettings},
      {"plain http endpoint", set_updater("endpoints", json::Value::array({"http://api.example.com/x"})),
       Code::InvalidPluginSettings},
      {"no endpoints", set_updater("endpoints", json::Value::array()), Code::InvalidPluginSettings},
      {"unsigned versions allowed", set_updater("requireSignedVersion", false), Code::InvalidPluginSettings},
      {"pubkey not a string", set_updater("pubkey", 7), Code::InvalidPluginSettings},
      {"pubkey not base64", set_updater("pubkey", "not base64!"), Code::InvalidPublicKey},
      {"pubkey of the key line only", set_pubkey_file(key_line), Code::InvalidPublicKey},
      {"pubkey whose comment names another id", set_pubkey_file(other_id + key_line), Code::InvalidPublicKey},
      {"pubkey with a third line", set_pubkey_file(good + "extra\n"), Code::InvalidPublicKey},
      {"pubkey without the comment prefix", set_pubkey_file("comment: x\n" + key_line), Code::InvalidPublicKey},
      {"pubkey of another algorithm", set_pubkey_file(comment + legacy_line), Code::InvalidPublicKey},
      {"pubkey line cut short", set_pubkey_file(comment + key_line.substr(0, 40) + "\n"), Code::InvalidPublicKey},
      {"roblox host with a path", [](AppConfig& c) { c.deployment.roblox_web_host = "roblox.example/games"; },
       Code::InvalidHost},
      {"kit key of the key line only", [key_line](AppConfig& c) { c.deployment.kit_public_key = key_line; },
       Code::InvalidPublicKey},
  };
  for (const Case& c : cases) {
    AppConfig config = make_app_config(settings());
    c.change(config);
    const auto checked = check_app_config(config);
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(code_name(checked.error().code), code_name(c.expected)) << c.name << ": " << checked.error().message();
  }
}

TEST_F(AppConfigTest, AKeyFileWithWindowsLineEndsIsAccepted) {
  std::string file = key_->public_key_file();
  for (std::size_t at = file.find('\n'); at != std::string::npos; at = file.find('\n', at + 2)) {
    file.insert(at, 1, '\r');
  }
  EXPECT_TRUE(check_public_key_setting(public_key_setting(file)));
}

// minisign prints the key id without leading zeros; the check reads the comment's id as a number.
TEST(UpdaterKey, TheCommentNamesTheKeyIdWithOrWithoutLeadingZeros) {
  const auto file_for = [](std::string_view comment_id) {
    std::string key = "Ed";
    for (const unsigned char byte : {0xDDU, 0xDDU, 0x21U, 0x25U, 0xCEU, 0x29U, 0x6AU, 0x0FU}) {
      key += static_cast<char>(byte);  // id 0x0F6A29CE2521DDDD, little-endian
    }
    key += std::string(32, '\x07');
    return "untrusted comment: minisign public key " + std::string(comment_id) + "\n" +
           text::base64_encode(text::as_bytes(key)) + "\n";
  };
  struct Case {
    std::string_view comment_id;
    bool accepted;
  };
  for (const Case& c : {Case{"F6A29CE2521DDDD", true}, Case{"0F6A29CE2521DDDD", true}, Case{"0f6a29ce2521dddd", true},
                        Case{"F6A29CE2521DDDE", false}, Case{"00F6A29CE2521DDDD", false}, Case{"", false},
                        Case{"F6A29CE2521DDDG", false}}) {
    EXPECT_EQ(check_public_key_setting(public_key_setting(file_for(c.comment_id))).has_value(), c.accepted)
        << c.comment_id;
  }
}

TEST(SemanticVersion, ReadsThreeNumbersAndNothingElse) {
  const auto version = parse_semantic_version("0.1.44153");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, (SemanticVersion{0, 1, 44153}));
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "1..3", "+1.2.3", "-1.2.3", "1.2.x", "01.2.3", "1.2.3 ",
                          "1.2.99999999999999999999"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST_F(AppConfigTest, ContextCarriesPackageFactsAssetsTheWindowIconAndPermissions) {
  auto context = build_app_context(make_app_config(settings()), testing::fixture_files());
  ASSERT_TRUE(context) << context.error().message();
  EXPECT_EQ(context->package.name, "Quorvane");
  EXPECT_EQ(context->package.version, (SemanticVersion{0, 1, 44153}));
  EXPECT_TRUE(context->package.authors.empty());
  EXPECT_TRUE(context->package.description.empty());
  EXPECT_EQ(context->package.package_name, "agent");
  ASSERT_NE(context->assets, nullptr);
  EXPECT_TRUE(context->assets->find("/index.html"));
  ASSERT_NE(context->permissions, nullptr);
  EXPECT_TRUE(context->permissions->allows("plugin:window|title", {"main", "main", PageContext::Local}));

  const qv::shell::ShellConfig shell = make_shell_config(*context, {"/usr/bin/quorvane-agent", "--minimized"});
  EXPECT_EQ(shell.identity.product_name, "Quorvane");
  EXPECT_EQ(shell.identity.identifier, "com.quorvane.agent");
  EXPECT_EQ(shell.identity.version, "0.1.44153");
  EXPECT_EQ(shell.main_window.label, "main");
  EXPECT_EQ(shell.main_window.title, "Quorvane");
  EXPECT_EQ((std::vector{shell.main_window.width, shell.main_window.height, shell.main_window.min_width,
                         shell.main_window.min_height}),
            (std::vector{1280, 800, 800, 640}));
  EXPECT_EQ(shell.main_window.start_path, "/index.html");
  EXPECT_EQ(shell.content_security_policy, context->config.content_security_policy());
  EXPECT_EQ(shell.assets, context->assets);
  EXPECT_EQ(shell.window_icon.rgba, context->window_icon.rgba);
  EXPECT_EQ(shell.deep_link_schemes, std::vector<std::string>{"quorvane"});
  EXPECT_EQ(shell.args, (std::vector<std::string>{"/usr/bin/quorvane-agent", "--minimized"}));
  EXPECT_TRUE(shell.single_instance);
}

// A round icon on a transparent square: corners clear, the dark disc opaque, the ring gold.
TEST(WindowIcon, IsAThirtyTwoPixelGoldRingOnADarkDisc) {
  const qv::shell::RgbaImage icon = window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096U);
  const auto pixel = [&](int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)) * 4;
    return std::vector<int>{icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
  };
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 0}, std::pair{0, 31}, std::pair{31, 31}}) {
    EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  }
  const std::vector<int> centre = pixel(16, 16);
  EXPECT_EQ(centre[3], 255);
  EXPECT_LT(centre[0], 0x30) << "the middle of the disc is dark";
  const std::vector<int> ring = pixel(16, 7);  // the top of the ring
  EXPECT_EQ(ring[3], 255);
  EXPECT_GT(ring[0], 0xe0);
  EXPECT_GT(ring[0], ring[2] + 0x40) << "gold, not grey";
  EXPECT_GT(pixel(25, 25)[0], 0xd0) << "the tail of the Q";
  EXPECT_LT(pixel(7, 25)[0], 0x30) << "no tail at the lower left";
}

// The installed icons are the same drawing at other sides: the places of the 32-pixel checks,
// scaled, show the same parts.
TEST(WindowIcon, EverySideDrawsTheSameRingDiscAndTail) {
  for (const int side : {16, 48, 256, 512}) {
    SCOPED_TRACE(side);
    const qv::shell::RgbaImage icon = window_icon(side);
    ASSERT_EQ(icon.width, side);
    ASSERT_EQ(icon.height, side);
    ASSERT_EQ(icon.rgba.size(), static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
    // The pixel holding the point (x, y) of the 32-unit grid.
    const auto pixel = [&](double x, double y) {
      const auto at_scale = [&](double unit) { return static_cast<std::size_t>(unit * side / 32.0); };
      const std::size_t at = (at_scale(y) * static_cast<std::size_t>(side) + at_scale(x)) * 4;
      return std::vector<int>{icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
    };
    EXPECT_EQ(pixel(0.2, 0.2)[3], 0) << "a transparent corner";
    EXPECT_EQ(pixel(31.8, 31.8)[3], 0) << "a transparent corner";
    EXPECT_EQ(pixel(16.5, 16.5)[3], 255);
    EXPECT_LT(pixel(16.5, 16.5)[0], 0x30) << "the middle of the disc is dark";
    const std::vector<int> ring = pixel(16.5, 7.5);
    EXPECT_EQ(ring[3], 255);
    EXPECT_GT(ring[0], ring[2] + 0x40) << "a gold ring";
    EXPECT_GT(pixel(25.5, 25.5)[0], 0xd0) << "the tail of the Q";
    EXPECT_LT(pixel(7.5, 25.5)[0], 0x30) << "no tail at the lower left";
  }
}

TEST_F(AppConfigTest, ContextFailsWithoutAStartPageOrWithABadSetting) {
  const auto all = testing::fixture_files();
  std::vector<EmbeddedFile> without_index;
  for (const EmbeddedFile& file : all) {
    if (file.key != "/index.html") {
      without_index.push_back(file);
    }
  }
  const auto missing = build_app_context(make_app_config(settings()), without_index);
  ASSERT_FALSE(missing);
  EXPECT_EQ(code_name(missing.error().code), "APP_CONFIG_MISSING_START_PAGE");

  BuildSettings bad = settings();
  bad.cloud_api_host = "api.example.com/evil";
  const auto refused = build_app_context(make_app_config(bad), all);
  ASSERT_FALSE(refused);
  EXPECT_EQ(code_name(refused.error().code), "APP_CONFIG_INVALID_HOST");
}

TEST(AppContext, TheBuildsOwnContextIsComplete) {
  const auto context = build_app_context();
  ASSERT_TRUE(context) << context.error().message();
  EXPECT_TRUE(context->assets->find("/index.html"));
}

}  // namespace
}  // namespace app_config_test
}  // namespace qv::app::shell_config
