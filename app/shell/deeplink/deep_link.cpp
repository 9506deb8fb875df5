// shell/deeplink/deep_link.cpp - the link checks, in their fixed order.
#include "shell/deeplink/deep_link.hpp"

namespace qv::app::shell {
namespace {

// Turns the text of a link into a route or a reason for rejecting it, and gives both enums their
// fixed words. The checks work on views of the caller's text and share no state. Letters are
// lowered for ASCII only, so the locale plays no part and other bytes pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lowers only `text`, so `prefix` must already be in lower case. The size test keeps text[i] in
// range.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view route_name(Route route) noexcept {
  switch (route) {
    case Route::Inicio:
      return "inicio";
    case Route::Cuenta:
      return "cuenta";
  }
  return "inicio";
}

std::string_view rejection_reason(DeepLinkRejection rejection) noexcept {
  switch (rejection) {
    case DeepLinkRejection::TooLong:
      return "too_long";
    case DeepLinkRejection::Scheme:
      return "scheme";
    case DeepLinkRejection::Target:
      return "target";
    case DeepLinkRejection::Extra:
      return "extra";
  }
  return "target";
}

std::expected<Route, DeepLinkRejection> check_deep_link(std::string_view url) {
  if (url.size() > kMaxDeepLinkBytes) return std::unexpected(DeepLinkRejection::TooLong);
  if (!starts_with_ignoring_ascii_case(url, kDeepLinkPrefix)) return std::unexpected(DeepLinkRejection::Scheme);
  std::string_view route = url.substr(kDeepLinkPrefix.size());
  // Only one slash goes: "cuenta//" leaves "cuenta/" and ends as Extra.
  if (route.ends_with('/')) route.remove_suffix(1);
  if (route.empty()) return std::unexpected(DeepLinkRejection::Target);
  // Runs before the names are compared, so "cuenta?x=1" is Extra and not Target.
  if (route.find_first_of("?#@:/") != std::string_view::npos) return std::unexpected(DeepLinkRejection::Extra);
  if (route == "inicio") return Route::Inicio;
  if (route == "cuenta") return Route::Cuenta;
  return std::unexpected(DeepLinkRejection::Target);
}

}  // namespace qv::app::shell
