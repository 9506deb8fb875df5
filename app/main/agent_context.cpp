// main/agent_context.cpp - the context thread and the cloud address rule.
#include "main/agent_context.hpp"

#include <algorithm>

#include <pthread.h>

#include <cstring>

#include <boost/url/parse.hpp>

namespace qv::app::main {
namespace {

// Builds the application context on a separate thread and settles which base addresses the agent
// uses. ContextJob carries the outcome between the two threads: the worker writes it, and the
// caller reads it only after the join, so no lock is needed. The address functions share base_url,
// which picks between the build's address and an override accepted by loopback_api_override.
// Failures come back as text for the caller to show.
struct ContextJob {
  std::expected<shell_config::AppContext, std::string> result = std::unexpected(std::string("sin contexto"));
};

void* build_context(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    std::expected<shell_config::AppContext, shell_config::Error> built = shell_config::build_app_context();
    if (built) {
      job->result = std::move(*built);
    } else {
      job->result = std::unexpected(built.error().message());
    }
  } catch (const std::exception& error) {
    // An exception that left a thread's start routine would end the process, so it becomes text
    // here and reaches the caller as an ordinary error.
    job->result = std::unexpected(std::string(error.what()));
  }
  return nullptr;
}

}  // namespace

std::expected<shell_config::AppContext, std::string> build_context_on_own_thread() {
  // The job lives on this stack frame and the thread writes to it through a pointer. That works
  // only because the join below comes before the return.
  ContextJob job;
  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes); failed != 0) return std::unexpected(std::strerror(failed));
  // The size must be set before pthread_create, which reads the attributes; once the thread exists
  // they can be destroyed without affecting it.
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread{};
  const int started = pthread_create(&thread, &attributes, &build_context, &job);
  pthread_attr_destroy(&attributes);
  // This check must precede the join, since there is no thread to wait for when creation failed.
  if (started != 0) return std::unexpected(std::string("no se pudo crear el hilo del contexto: ") + std::strerror(started));
  pthread_join(thread, nullptr);
  // A member of a local is not moved implicitly on return, so without std::move the whole context
  // would be copied.
  return std::move(job.result);
}

std::optional<std::string> loopback_api_override(std::string_view url) {
  boost::system::result<boost::urls::url_view> parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return std::nullopt;
  const std::string scheme(parsed->scheme());
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string host(parsed->encoded_host());
  const bool loopback = host == "127.0.0.1" || host == "localhost" || host == "[::1]";
  if (!loopback || parsed->has_userinfo() || parsed->has_query() || parsed->has_fragment()) return std::nullopt;
  if (!parsed->encoded_path().empty() && parsed->encoded_path() != "/") return std::nullopt;
  std::string base = scheme + "://" + std::string(parsed->encoded_host_and_port());
  return base;
}

namespace {

std::expected<std::string, std::string> base_url(std::string_view variable, std::string build_url,
                                                 const shell::EnvLookup& env) {
  const std::optional<std::string> requested = env(variable);
  if (!requested || requested->empty()) return build_url;
  if (std::optional<std::string> loopback = loopback_api_override(*requested)) return *loopback;
  return std::unexpected(std::string(variable) + " rechazada (" + *requested +
                         "): solo se admite un origen http:// o https:// de 127.0.0.1, [::1] o localhost, sin ruta");
}

}  // namespace

std::expected<std::string, std::string> cloud_base_url(const shell_config::AppContext& context,
                                                      const shell::EnvLookup& env) {
  return base_url(kApiBaseUrlVariable, context.config.deployment.cloud_api_base_url(), env);
}

std::expected<std::string, std::string> overlay_cdn_base_url(const shell_config::AppContext& context,
                                                            const shell::EnvLookup& env) {
  return base_url(kOverlayCdnBaseUrlVariable, "https://" + context.config.deployment.overlay_cdn_host, env);
}

std::expected<KitSource, std::string> kit_source(const shell_config::AppContext& context,
                                                 const shell::EnvLookup& env) {
  const shell_config::Deployment& deployment = context.config.deployment;
  const std::optional<std::string> requested = env(kKitCdnBaseUrlVariable);
  const std::optional<std::string> key = env(kKitPublicKeyVariable);
  const bool overridden = requested && !requested->empty();
  if (!overridden) {
    // A key on its own is an error and not ignored, so whoever set it learns that it has no effect
    // without the kit address.
    if (key && !key->empty()) {
      return std::unexpected(std::string(kKitPublicKeyVariable) + " rechazada: solo vale con " +
                             std::string(kKitCdnBaseUrlVariable) + " de 127.0.0.1, [::1] o localhost");
    }
    return KitSource{deployment.kits_prefix(), deployment.kit_public_key};
  }
  // The build address is left empty because the variable is known to be set at this point, so
  // base_url either accepts the override or refuses it.
  std::expected<std::string, std::string> base = base_url(kKitCdnBaseUrlVariable, {}, env);
  if (!base) return std::unexpected(std::move(base.error()));
  return KitSource{*base + "/kits/", key && !key->empty() ? *key : deployment.kit_public_key};
}

void allow_images_from_cloud(shell_config::AppContext& context, std::string_view api_base_url) {
  if (api_base_url == context.config.deployment.cloud_api_base_url()) return;
  for (shell_config::CspDirective& directive : context.config.csp) {
    if (directive.name != "img-src") continue;
    // The origin is added only if absent, so a repeated call leaves a single entry. A policy with
    // no img-src directive is left as it is.
    if (std::find(directive.sources.begin(), directive.sources.end(), api_base_url) == directive.sources.end()) {
      directive.sources.emplace_back(api_base_url);
    }
  }
}

std::expected<std::optional<std::string>, std::string> voice_models_base_url(const shell::EnvLookup& env) {
  const std::optional<std::string> requested = env(kVoiceModelsBaseUrlVariable);
  // An empty optional inside a successful result means "no override", which keeps it distinct from
  // a refusal, carried as the error.
  if (!requested || requested->empty()) return std::optional<std::string>();
  std::expected<std::string, std::string> accepted = base_url(kVoiceModelsBaseUrlVariable, {}, env);
  if (!accepted) return std::unexpected(std::move(accepted.error()));
  return std::optional<std::string>(std::move(*accepted));
}

}  // namespace qv::app::main
