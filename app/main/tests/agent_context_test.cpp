// Tests of the cloud address rule and the embedded context thread.
#include "main/agent_context.hpp"

#include "main/capture_area.hpp"
#include "main/updates_area.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::app::main {
namespace agent_context_test {
namespace {

// Pins how environment variables may redirect the agent's addresses and keys: a loopback URL
// replaces the built-in value, while another value is ignored or turned into an error, depending
// on the address. The tests that read variables pass a lookup function in place of the process
// environment, so each case sees exactly the values it names. Those that need the build's
// configuration make a fresh context with build_context_on_own_thread and compare against its
// deployment, so the expectations follow the build.
TEST(CloudAddress, OnlyALoopbackOverrideIsHonoured) {
  // An accepted URL comes back as scheme, host and port, with one trailing slash dropped. The host
  // has to match as a whole: 127.0.0.1.example.com starts with the loopback address and still
  // gives nullopt, as do user info, a path, a query, another scheme and a missing scheme.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://127.0.0.1:4567", "http://127.0.0.1:4567"},
      {"http://127.0.0.1:4567/", "http://127.0.0.1:4567"},
      {"https://localhost:8443", "https://localhost:8443"},
      {"http://[::1]:80", "http://[::1]:80"},
      {"http://example.com", std::nullopt},
      {"http://127.0.0.1.example.com:80", std::nullopt},
      {"http://user@127.0.0.1:80", std::nullopt},
      {"http://127.0.0.1:80/v1", std::nullopt},
      {"http://127.0.0.1:80?x=1", std::nullopt},
      {"ftp://127.0.0.1", std::nullopt},
      {"127.0.0.1:80", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(loopback_api_override(url), expected) << url;
  }
}

TEST(CloudAddress, TheBuildsAddressALoopbackOverrideOrARefusal) {
  const auto context = build_context_on_own_thread();
  // The result holds either a context or an error, and the lines below dereference it, so the test
  // has to stop here on an error.
  ASSERT_TRUE(context.has_value()) << context.error();
  const std::string built = context->config.deployment.cloud_api_base_url();
  EXPECT_TRUE(built.starts_with("https://")) << built;
  // The value is captured by copy, so the lookup stays valid after env_with returns. Other names
  // read as unset, so asking for the wrong variable would make the override case fail.
  const auto env_with = [](std::optional<std::string> value) {
    return [value](std::string_view name) -> std::optional<std::string> {
      if (name == kApiBaseUrlVariable) return value;
      return std::nullopt;
    };
  };
  // Unset and empty both mean no override.
  EXPECT_EQ(cloud_base_url(*context, env_with(std::nullopt)), built);
  EXPECT_EQ(cloud_base_url(*context, env_with("")), built);
  EXPECT_EQ(cloud_base_url(*context, env_with("http://127.0.0.1:9")), "http://127.0.0.1:9");
  const auto refused = cloud_base_url(*context, env_with("https://evil.example"));
  ASSERT_FALSE(refused.has_value()) << "a refused override never falls back to the production cloud";
  // The error has to carry both the variable's name and the refused value, so that whoever reads
  // it can find the setting.
  EXPECT_NE(refused.error().find("QV_API_BASE_URL"), std::string::npos) << refused.error();
  EXPECT_NE(refused.error().find("https://evil.example"), std::string::npos) << refused.error();
}

TEST(CloudAddress, ALoopbackOverrideMayServeTheUisImages) {
  auto context = build_context_on_own_thread();
  ASSERT_TRUE(context.has_value()) << context.error();
  const std::string built_policy = context->config.content_security_policy();
  // Passing the built address has to leave the policy exactly as it was.
  allow_images_from_cloud(*context, context->config.deployment.cloud_api_base_url());
  EXPECT_EQ(context->config.content_security_policy(), built_policy);

  // Calling twice with the same address checks that the second call adds nothing.
  allow_images_from_cloud(*context, "http://127.0.0.1:9");
  allow_images_from_cloud(*context, "http://127.0.0.1:9");
  const std::string policy = context->config.content_security_policy();
  const auto img = policy.find("img-src ");
  ASSERT_NE(img, std::string::npos) << policy;
  // Cuts out the text from the directive's name up to the next semicolon. If img-src is the last
  // directive, find gives npos and substr stops at the end of the string.
  const std::string directive = policy.substr(img, policy.find(';', img) - img);
  EXPECT_TRUE(directive.ends_with(" http://127.0.0.1:9")) << directive;
  // The two searches agree when the address occurs once. The check above has already found it at
  // the end of img-src, so no other directive can hold it.
  EXPECT_EQ(policy.find("http://127.0.0.1:9"), policy.rfind("http://127.0.0.1:9")) << "only img-src names it, once";
}

TEST(VoiceModelsAddress, TheCataloguesOwnUnlessALoopbackOverrideIsSetAndAnyOtherIsRefused) {
  const auto env_with = [](std::optional<std::string> value) {
    return [value](std::string_view name) -> std::optional<std::string> {
      if (name == kVoiceModelsBaseUrlVariable) return value;
      return std::nullopt;
    };
  };
  // The answer has two layers: the outer one tells accepted from refused, and the inner optional
  // is empty when no override applies. An empty variable is therefore a success without an
  // address, not an error.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> accepted = {
      {std::nullopt, std::nullopt}, {"", std::nullopt}, {"http://127.0.0.1:9/", "http://127.0.0.1:9"}};
  for (const auto& [value, base] : accepted) {
    const auto answer = voice_models_base_url(env_with(value));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, base) << value.value_or("(unset)");
  }
  const auto refused = voice_models_base_url(env_with("https://models.evil.example"));
  ASSERT_FALSE(refused.has_value()) << "the downloads never go to a host the variable names";
  EXPECT_NE(refused.error().find("QV_VOICE_MODELS_BASE_URL"), std::string::npos) << refused.error();
}

// A stand-in's key is taken only with a stand-in CDN: kits of the real CDN are checked against
// the build's key whatever the environment says.
TEST(KitSource, TheBuildsCdnAndKeyUnlessALoopbackStandInNamesItsOwn) {
  const auto context = build_context_on_own_thread();
  ASSERT_TRUE(context.has_value()) << context.error();
  // Refers into context, which has to stay alive while built is in use.
  const shell_config::Deployment& built = context->config.deployment;
  const auto env_with = [](std::optional<std::string> base, std::optional<std::string> key) {
    return [base, key](std::string_view name) -> std::optional<std::string> {
      if (name == kKitCdnBaseUrlVariable) return base;
      if (name == kKitPublicKeyVariable) return key;
      return std::nullopt;
    };
  };
  // One pair of variables with the source expected from it; public_key is compared only when
  // prefix is set.
  struct Case {
    std::optional<std::string> base;
    std::optional<std::string> key;
    std::optional<std::string> prefix;  // none: refused
    std::string public_key;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "https://" + built.cdn_host + "/kits/", built.kit_public_key},
      {"", "", "https://" + built.cdn_host + "/kits/", built.kit_public_key},
      {"http://127.0.0.1:9", std::nullopt, "http://127.0.0.1:9/kits/", built.kit_public_key},
      {"http://127.0.0.1:9/", "RWQ-stand-in-key", "http://127.0.0.1:9/kits/", "RWQ-stand-in-key"},
      {"https://cdn.evil.example", std::nullopt, std::nullopt, ""},
      {std::nullopt, "RWQ-stand-in-key", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base.value_or("(unset)") + " " + c.key.value_or("(unset)"));
    const auto source = kit_source(*context, env_with(c.base, c.key));
    if (!c.prefix) {
      ASSERT_FALSE(source.has_value());
      // Both refused rows share this check, though one is refused for its address and the other
      // for its key.
      EXPECT_NE(source.error().find("QV_KIT_"), std::string::npos) << source.error();
      continue;
    }
    ASSERT_TRUE(source.has_value()) << source.error();
    EXPECT_EQ(source->kits_prefix, *c.prefix);
    EXPECT_EQ(source->public_key, c.public_key);
  }
}

TEST(UpdaterKey, ThePluginSettingUnlessALoopbackStandInNamesItsOwn) {
  UpdatesConfig config;
  config.plugins = json::Value::parse(R"({"updater":{"pubkey":"build-key"}})");
  config.standin_public_key = "standin-key";
  EXPECT_EQ(updater_public_key(config), "build-key") << "a real cloud never takes the environment's key";
  config.loopback_cloud = true;
  EXPECT_EQ(updater_public_key(config), "standin-key");
  config.standin_public_key = "";
  EXPECT_EQ(updater_public_key(config), "build-key");

  for (const char* plugins : {R"({})", R"({"updater":7})", R"({"updater":{"pubkey":7}})", R"({"updater":{}})"}) {
    config.plugins = json::Value::parse(plugins);
    const auto key = updater_public_key(config);
    ASSERT_FALSE(key.has_value()) << plugins;
    EXPECT_NE(key.error().find("plugins.updater.pubkey"), std::string::npos) << key.error();
  }
}

TEST(CaptureAddress, TheTiktokWebUnlessALoopbackOverrideIsSet) {
  const auto env_with = [](std::optional<std::string> value) {
    return [value](std::string_view name) -> std::optional<std::string> {
      if (name == kTiktokBaseUrlVariable) return value;
      return std::nullopt;
    };
  };
  const CaptureSite real{"https://www.tiktok.com", "https://webcast.tiktok.com"};
  // Unlike the cloud address, a value that is not accepted here gives the real site instead of an
  // error.
  EXPECT_EQ(capture_site(env_with(std::nullopt)), real);
  EXPECT_EQ(capture_site(env_with("https://www.tiktok.com.evil.example")), real);
  EXPECT_EQ(capture_site(env_with("http://127.0.0.1:9/@rosa")), real);
  // One override fills both fields, so a single local server can answer for both hosts.
  EXPECT_EQ(capture_site(env_with("http://127.0.0.1:4567/")), (CaptureSite{"http://127.0.0.1:4567", "http://127.0.0.1:4567"}));
}

}  // namespace
}  // namespace agent_context_test
}  // namespace qv::app::main
