// qv/local_api/http.cpp - header lookup on requests and responses.
#include "qv/local_api/http.hpp"

#include <algorithm>

#include "upgrade_stream_impl.hpp"

namespace qv::local_api {

// Gives requests and responses header access that ignores ASCII case, and tests whether header
// text holds only tabs and printable ASCII. Empty text passes that test. Lookups and replacement
// share one comparison, so they agree on which names match.
bool is_visible_header_text(std::string_view value) noexcept {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns the first match; the pointer is invalid once the header list changes.
const std::string* find(const std::vector<Header>& headers, std::string_view name) {
  const auto it = std::ranges::find_if(headers, [&](const Header& h) { return header_name_equals(h.name, name); });
  return it == headers.end() ? nullptr : &it->value;
}

}  // namespace

bool header_name_equals(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

const std::string* Request::header(std::string_view name) const { return find(headers, name); }
const std::string* Response::header(std::string_view name) const { return find(headers, name); }

void Response::set_header(std::string_view name, std::string value) {
  // Removes all duplicates, so exactly one header of that name remains, at the end of the list.
  std::erase_if(headers, [&](const Header& h) { return header_name_equals(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

UpgradeStream::UpgradeStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UpgradeStream::UpgradeStream(UpgradeStream&&) noexcept = default;
UpgradeStream& UpgradeStream::operator=(UpgradeStream&&) noexcept = default;
// Defaulted here, where Impl is complete, as destroying the unique_ptr requires.
UpgradeStream::~UpgradeStream() = default;

}  // namespace qv::local_api
