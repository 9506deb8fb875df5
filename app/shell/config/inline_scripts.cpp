// shell/config/inline_scripts.cpp - finding a page's inline scripts; SHA-256 and Base64 by OpenSSL.
#include "shell/config/inline_scripts.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <optional>

namespace qv::app::shell_config {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[at + i]) != prefix[i]) {
      return false;
    }
  }
  return true;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// A tag name ends at white space, "/" or ">".
bool ends_name(std::string_view html, std::size_t at) {
  return at >= html.size() || is_space(html[at]) || html[at] == '/' || html[at] == '>';
}

bool javascript_type(std::string_view type) {
  static constexpr std::array<std::string_view, 16> kTypes = {
      "application/ecmascript", "application/javascript", "application/x-ecmascript", "application/x-javascript",
      "text/ecmascript",        "text/javascript",        "text/javascript1.0",       "text/javascript1.1",
      "text/javascript1.2",     "text/javascript1.3",     "text/javascript1.4",       "text/javascript1.5",
      "text/jscript",           "text/livescript",        "text/x-ecmascript",        "text/x-javascript"};
  return std::ranges::find(kTypes, type) != kTypes.end();
}

struct StartTag {
  std::optional<std::string> type;
  std::optional<std::string> language;
  bool has_src = false;
  std::size_t end = 0;  // just after ">"
};

// The attributes of a start tag whose name ends at `at`.
StartTag read_start_tag(std::string_view html, std::size_t at) {
  StartTag tag;
  while (at < html.size()) {
    while (at < html.size() && (is_space(html[at]) || html[at] == '/')) {
      ++at;
    }
    if (at >= html.size() || html[at] == '>') {
      break;
    }
    const std::size_t name_start = at;
    while (at < html.size() && !is_space(html[at]) && html[at] != '/' && html[at] != '>' &&
           (html[at] != '=' || at == name_start)) {
      ++at;
    }
    const std::string name = lowered(html.substr(name_start, at - name_start));
    std::size_t look = at;
    while (look < html.size() && is_space(html[look])) {
      ++look;
    }
    std::string value;
    if (look < html.size() && html[look] == '=') {
      at = look + 1;
      while (at < html.size() && is_space(html[at])) {
        ++at;
      }
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        const char quote = html[at];
        const std::size_t close = html.find(quote, at + 1);
        const std::size_t stop = close == std::string_view::npos ? html.size() : close;
        value = std::string(html.substr(at + 1, stop - at - 1));
        at = close == std::string_view::npos ? html.size() : close + 1;
      } else {
        const std::size_t value_start = at;
        while (at < html.size() && !is_space(html[at]) && html[at] != '>') {
          ++at;
        }
        value = std::string(html.substr(value_start, at - value_start));
      }
    }
    if (name == "src") {
      tag.has_src = true;
    } else if (name == "type" && !tag.type) {
      tag.type = std::move(value);
    } else if (name == "language" && !tag.language) {
      tag.language = std::move(value);
    }
  }
  tag.end = at < html.size() ? at + 1 : html.size();
  return tag;
}

bool runs_its_text(const StartTag& tag) {
  if (tag.has_src) {
    return false;
  }
  if (tag.type) {
    const std::string type = lowered(trimmed(*tag.type));
    return type.empty() || type == "module" || javascript_type(type);
  }
  return !tag.language || tag.language->empty() || javascript_type("text/" + lowered(*tag.language));
}

std::string with_lf_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    if (html.substr(at).starts_with("<!--")) {
      const std::size_t close = html.find("-->", at + 4);
      at = close == std::string_view::npos ? html.size() : close + 3;
      continue;
    }
    if (!starts_with_nocase(html, at, "<script") || !ends_name(html, at + 7)) {
      ++at;
      continue;
    }
    const StartTag tag = read_start_tag(html, at + 7);
    std::size_t close = tag.end;
    while ((close = html.find("</", close)) != std::string_view::npos &&
           !(starts_with_nocase(html, close, "</script") && ends_name(html, close + 8))) {
      close += 2;
    }
    const std::size_t text_end = close == std::string_view::npos ? html.size() : close;
    if (runs_its_text(tag)) {
      scripts.push_back(with_lf_line_ends(html.substr(tag.end, text_end - tag.end)));
    }
    at = text_end;
  }
  return scripts;
}

std::string script_hash_source(std::string_view script) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest.data());
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length)) + "'";
}

}  // namespace qv::app::shell_config
