// standins/updates_standin.cpp - the release document, the signed package and the auto-update flag.
#include "updates_standin.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "qv/text/encoding.hpp"

namespace qv::testing::standins {
namespace {

constexpr const char* kEtag = "\"agent-0.1.45000\"";
constexpr std::size_t kPackageBytes = 4 * 1024 * 1024;

std::string package_file() { return std::string("Quorvane_") + kUpdateVersion + "_x64-setup.exe"; }

std::string make_package() {
  std::string bytes(kPackageBytes, '\0');
  std::uint32_t x = 0x9E3779B9U;
  for (char& c : bytes) {
    x ^= x << 13U;
    x ^= x >> 17U;
    x ^= x << 5U;
    c = static_cast<char>(x & 0xFFU);
  }
  return bytes;
}

// "a.b.c" as three numbers; none for anything else.
std::optional<std::array<std::uint64_t, 3>> triple(std::string_view text) {
  std::array<std::uint64_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    const std::string_view part = i == 2 ? text : text.substr(0, dot);
    if (part.empty() || (i < 2 && dot == std::string_view::npos)) return std::nullopt;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out[i]);
    if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    if (i < 2) text.remove_prefix(dot + 1);
  }
  return out;
}

// The package, or the part a "Range: bytes=N-" asks for while If-Range names our tag.
ComputedReply serve_package(const std::string& package, const RecordedRequest& request) {
  const std::optional<std::string> range = request.header("Range");
  const std::optional<std::string> if_range = request.header("If-Range");
  ComputedReply whole{200, package, {{"ETag", kEtag}, {"Content-Type", "application/octet-stream"}}};
  if (!range || !range->starts_with("bytes=") || !range->ends_with("-") || (if_range && *if_range != kEtag)) {
    return whole;
  }
  std::uint64_t from = 0;
  const std::string_view digits = std::string_view(*range).substr(6, range->size() - 7);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), from);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return whole;
  if (from >= package.size()) {
    return {416, {}, {{"Content-Range", "bytes */" + std::to_string(package.size())}}};
  }
  return {206,
          package.substr(from),
          {{"ETag", kEtag},
           {"Content-Type", "application/octet-stream"},
           {"Content-Range",
            "bytes " + std::to_string(from) + "-" + std::to_string(package.size() - 1) + "/" +
                std::to_string(package.size())}}};
}

}  // namespace

UpdatesStandin::UpdatesStandin(RouteTable& routes) : package_(make_package()) {
  const std::string file = signer_.sign(qv::text::as_bytes(package_),
                                        "timestamp:1767225600\tfile:" + package_file() + "\tversion:" + kUpdateVersion);
  signature_ = qv::text::base64_encode(qv::text::as_bytes(file));
  const std::string base = routes.cloud().base_url();
  routes.open("GET", "/v1/agent/releases/linux/x86_64/*", [this, base](const json&, const RecordedRequest& request) {
    const std::string path = request.path();
    const auto running = triple(std::string_view(path).substr(path.rfind('/') + 1));
    if (running && *running >= *triple(kUpdateVersion)) return ComputedReply{204, {}, {}};
    return answer(200, {{"version", kUpdateVersion},
                        {"pub_date", "2026-03-01T12:00:00Z"},
                        {"notes", "Versión de la demo: una entrega más nueva del agente."},
                        {"platforms",
                         {{"linux-x86_64", {{"url", base + "/v1/agent/packages/" + package_file()}, {"signature", signature_}}}}}});
  });
  routes.cloud().on("GET", "/v1/agent/packages/" + package_file()).reply_with([this](const RecordedRequest& request) {
    return serve_package(package_, request);
  });
  routes.open("PUT", "/standins/flags/agent_auto_update", [this](const json& body, const RecordedRequest&) {
    if (!body.contains("enabled") || !body["enabled"].is_boolean()) return error(400, "COMMON_VALIDATION_FAILED");
    auto_update_.store(body["enabled"].get<bool>());
    return answer(200, {{"agent_auto_update", auto_update_.load()}});
  });
}

std::string UpdatesStandin::public_key_setting() const {
  return qv::text::base64_encode(qv::text::as_bytes(signer_.public_key_file()));
}

}  // namespace qv::testing::standins
