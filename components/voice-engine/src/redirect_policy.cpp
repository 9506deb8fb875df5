// qv/voice_engine/redirect_policy.cpp - which redirects a model download follows.
#include "qv/voice_engine/model_download.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "qv/voice_core/deployment.hpp"

namespace qv::voice_engine {
namespace {

// Decides whether a download may follow a redirect, by comparing the target with the first address
// visited and with the configured domains. origin_of splits addresses into comparable parts, and
// redirect_policy returns nothing on approval or a message on refusal.
constexpr std::size_t kMaxVisited = 10;

struct Origin {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;  // explicit, or the scheme's known default
};

std::optional<Origin> origin_of(std::string_view address) {
  auto parsed = boost::urls::parse_absolute_uri(address);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view& url = *parsed;
  Origin origin{std::string(url.scheme()), std::string(url.encoded_host()), std::nullopt};
  if (url.has_port()) {
    origin.port = url.port_number();
  } else if (origin.scheme == "https") {
    origin.port = 443;
  } else if (origin.scheme == "http") {
    origin.port = 80;
  }
  return origin;
}

// The dot check stops "notexample.org" from passing as part of "example.org". The domain itself is
// not its own subdomain.
bool is_subdomain(std::string_view host, std::string_view domain) {
  return !domain.empty() && host.size() > domain.size() + 1 && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

RedirectDomains default_redirect_domains() {
  const voice_core::Deployment& data = voice_core::deployment();
  return RedirectDomains{std::string(data.hub_host), std::string(data.hub_download_domain)};
}

std::expected<void, std::string> redirect_policy(std::string_view target, std::span<const std::string> visited,
                                                 const RedirectDomains& domains) {
  // Ten visited addresses still pass; the eleventh refuses.
  if (visited.size() > kMaxVisited) return std::unexpected(std::string("demasiadas redirecciones"));
  const std::optional<Origin> to = origin_of(target);
  const std::optional<Origin> start = visited.empty() ? std::nullopt : origin_of(visited.front());
  if (to && start) {
    const bool same_origin = to->host == start->host && to->port == start->port;
    if (to->scheme == "https" &&
        (same_origin || is_subdomain(to->host, domains.hub_domain) || is_subdomain(to->host, domains.download_domain))) {
      return {};
    }
    if (to->scheme == "http" && start->scheme == "http" && same_origin) return {};
  }
  // A parsed target is shown without path or query.
  const std::string shown = to ? to->scheme + "://" + to->host : std::string(target);
  return std::unexpected("redirección no permitida a " + shown);
}

}  // namespace qv::voice_engine
