// standins/updates_standin.cpp - the release documents, the signed package, the auto-update flag
// and the update policy.
#include "updates_standin.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

#include "qv/text/encoding.hpp"

namespace qv::testing::standins {
namespace {

// Serves one offered release from end to end: its signed package, the document that points to it,
// the newest-release file, the announcement and the update policy. The constructor puts a release
// on offer and then registers the routes, whose handlers capture this object and so need it to
// outlive their serving. The mutex guards the offered release, the announced flag, the policy and
// its enforcement; the auto-update flag is loaded and stored without it. Policy changes reach the
// shared gate only while enforcement is on.
constexpr const char* kPubDate = "2026-03-01T12:00:00Z";
// The version "latest.json" names before the announcement, and the policy's first minimum.
constexpr const char* kFirstVersion = "0.1.0";
constexpr std::size_t kPackageBytes = 4 * 1024 * 1024;

// The shifts start from a fixed value, so the package has the same bytes on each run; a byte is
// the low eight bits of the next state.
std::string make_package() {
  std::string bytes(kPackageBytes, '\0');
  // Must not be zero: shifts and exclusive-ors would keep a zero state at zero and the package
  // would be blank.
  std::uint32_t x = 0x9E3779B9U;
  for (char& c : bytes) {
    x ^= x << 13U;
    x ^= x >> 17U;
    x ^= x << 5U;
    c = static_cast<char>(x & 0xFFU);
  }
  return bytes;
}

// The package, or the part a "Range: bytes=N-" asks for while If-Range names its tag.
ComputedReply serve_package(const OfferedRelease& release, const RecordedRequest& request) {
  const std::string& package = *release.package;
  const std::string etag = "\"agent-" + release.version + "\"";
  const std::optional<std::string> range = request.header("Range");
  const std::optional<std::string> if_range = request.header("If-Range");
  ComputedReply whole{200, package, {{"ETag", etag}, {"Content-Type", "application/octet-stream"}}};
  // A range in another form, such as "bytes=0-99", or one whose If-Range names another tag gets
  // the whole package with 200. Without an If-Range the range is honoured.
  if (!range || !range->starts_with("bytes=") || !range->ends_with("-") || (if_range && *if_range != etag)) {
    return whole;
  }
  std::uint64_t from = 0;
  // Drops the six characters of "bytes=" and the final dash: "bytes=100-" has 10 characters, so 3
  // are kept, "100". For "bytes=-" nothing is left, the parse fails and the whole package goes
  // out.
  const std::string_view digits = std::string_view(*range).substr(6, range->size() - 7);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), from);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return whole;
  // A start equal to the size is already past the last byte.
  if (from >= package.size()) {
    return {416, {}, {{"Content-Range", "bytes */" + std::to_string(package.size())}}};
  }
  // The last position is inclusive: from 4194300 of 4194304 bytes, the range reads "bytes
  // 4194300-4194303/4194304" and 4 bytes follow.
  return {206,
          package.substr(from),
          {{"ETag", etag},
           {"Content-Type", "application/octet-stream"},
           {"Content-Range",
            "bytes " + std::to_string(from) + "-" + std::to_string(package.size() - 1) + "/" +
                std::to_string(package.size())}}};
}

}  // namespace

UpdatesStandin::UpdatesStandin(RouteTable& routes, Push push) : gate_(routes.gate()), push_(std::move(push)) {
  policy_.min_supported_version = kFirstVersion;
  // Before the routes, because their handlers dereference the offered release.
  offer(kUpdateVersion, make_package(), std::string("Quorvane_") + kUpdateVersion + "_x64-setup.exe");
  const std::string base = routes.cloud().base_url();
  routes.open("GET", "/v1/agent/releases/linux/x86_64/*", [this, base](const json&, const RecordedRequest& request) {
    const std::shared_ptr<const OfferedRelease> release = offered();
    const std::string path = request.path();
    const auto running = version_triple(std::string_view(path).substr(path.rfind('/') + 1));
    // An equal or newer agent gets 204; a version that cannot be read gets the document.
    if (running && *running >= *version_triple(release->version)) return ComputedReply{204, {}, {}};
    return answer(200, {{"version", release->version},
                        {"pub_date", kPubDate},
                        {"notes", "Versión de la demo: una entrega más nueva del agente."},
                        {"platforms",
                         {{"linux-x86_64",
                           {{"url", base + "/v1/agent/packages/" + release->file}, {"signature", release->signature}}}}}});
  });
  // Registered on the cloud itself, not through the table, so the gate does not stand before the
  // download.
  routes.cloud().on("GET", "/v1/agent/packages/*").reply_with([this](const RecordedRequest& request) {
    const std::shared_ptr<const OfferedRelease> release = offered();
    if (request.path() != "/v1/agent/packages/" + release->file) return error(404, "COMMON_NOT_FOUND");
    return serve_package(*release, request);
  });
  routes.open("PUT", "/standins/flags/agent_auto_update", [this](const json& body, const RecordedRequest&) {
    // The order matters: reading a missing key of a const object is undefined, so contains comes
    // first.
    if (!body.contains("enabled") || !body["enabled"].is_boolean()) return error(400, "COMMON_VALIDATION_FAILED");
    auto_update_.store(body["enabled"].get<bool>());
    return answer(200, {{"agent_auto_update", auto_update_.load()}});
  });

  routes.open("GET", "/v1/agent/releases/latest.json", [this](const json&, const RecordedRequest& request) {
    // Read once under the lock; the tag and the body are both built from this copy and so agree.
    const std::string version = [this] {
      std::lock_guard lock(mutex_);
      return announced_ ? offered_->version : std::string(kFirstVersion);
    }();
    const std::string etag = "\"latest-" + version + "\"";
    if (request.header("If-None-Match") == etag) return ComputedReply{304, {}, {{"ETag", etag}}};
    ComputedReply reply = answer(200, {{"version", version}});
    reply.headers.emplace_back("ETag", etag);
    return reply;
  });
  routes.open("POST", "/standins/releases/announce", [this](const json&, const RecordedRequest&) {
    // The lock ends with this lambda, so the push below runs without it and may itself read this
    // object.
    const std::string version = [this] {
      std::lock_guard lock(mutex_);
      announced_ = true;
      return offered_->version;
    }();
    push_("agent.update_available", {{"version", version}, {"pub_date", kPubDate}});
    return answer(200, {{"version", version}});
  });

  routes.open("GET", "/v1/agent/update-policy", [this](const json&, const RecordedRequest&) {
    const UpdatePolicy current = policy();
    json body = {{"min_supported_version", current.min_supported_version}};
    if (current.latest_version) body["latest_version"] = *current.latest_version;
    return answer(200, body);
  });
  routes.open("PUT", "/standins/update-policy", [this](const json& body, const RecordedRequest&) {
    const auto min = body.find("min_supported_version");
    const auto latest = body.find("latest_version");
    const bool min_ok = min != body.end() && min->is_string() && version_triple(min->get<std::string>());
    const bool latest_ok = latest == body.end() || latest->is_null() ||
                           (latest->is_string() && version_triple(latest->get<std::string>()));
    if (!min_ok || !latest_ok) return error(400, "COMMON_VALIDATION_FAILED");
    // Taken after the checks, so a refused body leaves the policy whole.
    std::lock_guard lock(mutex_);
    policy_.min_supported_version = min->get<std::string>();
    policy_.latest_version = latest != body.end() && latest->is_string() ? std::optional(latest->get<std::string>())
                                                                         : std::nullopt;
    ++policy_.revision;
    // The gate takes its own mutex inside this one; it never calls back here, so the order cannot
    // turn round.
    if (enforced_) gate_->enforce(policy_.min_supported_version);
    return answer(200, {{"min_supported_version", policy_.min_supported_version},
                        {"latest_version", policy_.latest_version ? json(*policy_.latest_version) : json(nullptr)}});
  });
  routes.open("PUT", "/standins/flags/update_required", [this](const json& body, const RecordedRequest&) {
    if (!body.contains("enabled") || !body["enabled"].is_boolean()) return error(400, "COMMON_VALIDATION_FAILED");
    std::lock_guard lock(mutex_);
    enforced_ = body["enabled"].get<bool>();
    gate_->enforce(enforced_ ? std::optional(policy_.min_supported_version) : std::nullopt);
    return answer(200, {{"update_required", enforced_}});
  });
}

void UpdatesStandin::offer(std::string version, std::string package, std::string file) {
  auto release = std::make_shared<OfferedRelease>();
  // Signs first, because the version, file and package are moved from below.
  const std::string signed_file = signer_.sign(qv::text::as_bytes(package),
                                               "timestamp:1767225600\tfile:" + file + "\tversion:" + version);
  release->signature = qv::text::base64_encode(qv::text::as_bytes(signed_file));
  release->version = std::move(version);
  release->file = std::move(file);
  release->package = std::make_shared<const std::string>(std::move(package));
  // The release is complete by now, so the lock covers a pointer swap. A handler still holding the
  // earlier release keeps it alive until its answer is built.
  std::lock_guard lock(mutex_);
  offered_ = std::move(release);
}

std::shared_ptr<const OfferedRelease> UpdatesStandin::offered() const {
  std::lock_guard lock(mutex_);
  return offered_;
}

UpdatePolicy UpdatesStandin::policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

std::string UpdatesStandin::public_key_setting() const {
  return qv::text::base64_encode(qv::text::as_bytes(signer_.public_key_file()));
}

}  // namespace qv::testing::standins
