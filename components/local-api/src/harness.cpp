// local_api/harness.cpp - the harness page, its files and its translations.
#include "qv/local_api/harness.hpp"

#include <algorithm>

#include <boost/url/parse_query.hpp>
#include <fmt/format.h>

#include "qv/i18n/translate.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/local_api/state.hpp"

namespace qv::local_api {
namespace {

// Serves the harness page, its static files and its translation bundles from files and catalogs
// already in memory. The page handler picks a language, writes it into the template and attaches a
// content policy built from the current state. The asset handler answers a fixed set of names plus
// one translation name per supported language. Whatever it can't match or find ends in the same
// not-found answer.
constexpr std::string_view kTemplate = "index.html";

bool supported(std::string_view code) { return std::ranges::find(kHarnessLanguages, code) != kHarnessLanguages.end(); }

// Null covers both an unset file table and an unknown name. The pointer refers into the state's
// table, so it holds only while that table is unchanged.
const std::string* harness_file(const LocalApiState& state, std::string_view name) {
  if (!state.harness_files) return nullptr;
  const auto found = state.harness_files->find(name);
  return found == state.harness_files->end() ? nullptr : &found->second;
}

Response harness_answer(std::string_view type, std::string body) {
  Response response;
  // With nosniff the browser keeps to the declared type, so each caller must pass the right one.
  response.headers = {{"content-type", std::string(type)},
                      {"x-content-type-options", "nosniff"},
                      {"referrer-policy", "no-referrer"}};
  response.body = std::move(body);
  return response;
}

// The query's `lang`, or the decoder's reason for a query that does not decode.
std::expected<std::optional<std::string>, std::string> query_lang(std::string_view query) {
  const auto parsed = boost::urls::parse_query(query);
  if (!parsed) return std::unexpected(parsed.error().message());
  boost::urls::encoding_opts form;
  // Form encoding: a plus sign decodes to a space.
  form.space_as_plus = true;
  for (const auto& param : *parsed) {
    // The first lang wins. A bare lang without a value becomes an empty string and goes through
    // the same language check as any other code.
    if (param.key.decode(form) == "lang") return param.has_value ? param.value.decode(form) : std::string();
  }
  return std::nullopt;
}

// Here from must not be empty, or the search would keep matching. The search resumes after the
// inserted text, so a replacement that contains the pattern is not expanded again: in a{{lang}}b
// with es, the match is at 1 and the search goes on at 3.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string harness_policy(const LocalApiState& state, std::uint16_t port) {
  std::string images = "img-src 'self'";
  // An empty origin is left out, so that image source is simply not allowed.
  if (!state.cloud_api_origin.empty()) images += " " + state.cloud_api_origin;
  if (!state.live_image_cdn_origin.empty()) images += " " + state.live_image_cdn_origin;
  images += " data:";
  // The socket source names the port explicitly, so port must be the one the page connects to.
  return fmt::format("default-src 'self'; script-src 'self'; style-src 'self'; {}; connect-src 'self' ws://127.0.0.1:{}; "
                     "frame-ancestors 'none'",
                     images, port);
}

Handler harness_page_handler(LocalApiState& state) {
  return [&state](Request& request, const PathParams&) -> boost::asio::awaitable<Response> {
    std::expected<std::optional<std::string>, std::string> lang = query_lang(request.query);
    if (!lang) {
      Response bad;
      bad.status = 400;
      bad.headers = {{"content-type", "text/plain; charset=utf-8"}};
      bad.body = "Failed to deserialize query string: " + lang.error();
      co_return bad;
    }
    // The query's language comes first, then the interface language, then this fallback. An
    // unsupported query code is passed over without an error, and raw query text never reaches the
    // page.
    std::string chosen = "es";
    const std::string ui_language = state.language();
    if (*lang && supported(**lang)) {
      chosen = **lang;
    } else if (supported(ui_language)) {
      chosen = ui_language;
    }
    const std::string* page = harness_file(state, kTemplate);
    if (!page) co_return error_response(LocalApiError::not_found(json::Value::object()));
    Response response = harness_answer("text/html; charset=utf-8", replace_all(*page, "{{lang}}", chosen));
    // Read per request, so the policy follows the port and origins in force at that moment.
    response.set_header("content-security-policy", harness_policy(state, state.port.load()));
    co_return response;
  };
}

Handler harness_asset_handler(LocalApiState& state) {
  return [&state](Request&, const PathParams& params) -> boost::asio::awaitable<Response> {
    const auto found = params.find("file");
    const std::string_view file = found == params.end() ? std::string_view() : std::string_view(found->second);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kFiles = {{
        {"harness.js", "text/javascript; charset=utf-8"},
        {"harness.css", "text/css; charset=utf-8"},
        {"logo.svg", "image/svg+xml"},
    }};
    for (const auto& [name, type] : kFiles) {
      if (name != file) continue;
      // A listed name whose file isn't loaded falls through to the not-found answer.
      if (const std::string* bytes = harness_file(state, name)) co_return harness_answer(type, *bytes);
    }
    if (file.starts_with("i18n-") && file.ends_with(".json")) {
      // The prefix and suffix take 5 characters each and can't overlap, so the length never goes
      // below zero. For i18n-es.json, 12 - 10 leaves the 2 characters es.
      const std::string_view code = file.substr(5, file.size() - 10);
      if (supported(code)) {
        std::string members;
        for (const std::string_view ns : {"common", "errors", "harness"}) {
          const std::optional<std::string> entry = i18n::catalog_entry(code, ns);
          if (!entry) continue;
          if (!members.empty()) members += ',';
          // Entries are joined as they are and wrapped in braces below, so each must be a complete
          // JSON member. A missing one is skipped without a stray comma.
          members += *entry;
        }
        co_return harness_answer("application/json; charset=utf-8", "{" + members + "}");
      }
    }
    co_return error_response(LocalApiError::not_found(json::Value::object()));
  };
}

}  // namespace qv::local_api
