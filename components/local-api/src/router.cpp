// qv/local_api/router.cpp - matching a request to its route.
#include "qv/local_api/router.hpp"

#include <utility>

namespace qv::local_api {
namespace {

// Splits "/a/b/" into "a", "b", "" (the leading slash starts the path; every later one starts a segment).
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  for (;;) {
    const auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

Router& Router::route(std::string_view method, std::string_view pattern, Handler handler) {
  Route added{std::string(method), {}, std::move(handler)};
  for (std::string_view part : split_path(pattern)) {
    if (part.size() >= 3 && part.starts_with("{*") && part.ends_with('}')) {
      added.segments.push_back({Segment::Kind::Rest, std::string(part.substr(2, part.size() - 3))});
    } else if (part.size() >= 2 && part.starts_with('{') && part.ends_with('}')) {
      added.segments.push_back({Segment::Kind::Capture, std::string(part.substr(1, part.size() - 2))});
    } else {
      added.segments.push_back({Segment::Kind::Literal, std::string(part)});
    }
  }
  routes_.push_back(std::move(added));
  return *this;
}

Router& Router::fallback(Handler handler) {
  fallback_ = std::move(handler);
  return *this;
}

bool Router::match(const Route& route, std::string_view path, PathParams& params) {
  params.clear();
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  for (std::size_t i = 0; i < route.segments.size(); ++i) {
    const Segment& segment = route.segments[i];
    if (segment.kind == Segment::Kind::Rest) {
      if (path.empty()) return false;
      params.emplace(segment.text, std::string(path));
      return true;
    }
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (segment.kind == Segment::Kind::Literal ? part != segment.text : part.empty()) return false;
    if (segment.kind == Segment::Kind::Capture) params.emplace(segment.text, std::string(part));
    const bool last = i + 1 == route.segments.size();
    if (slash == std::string_view::npos) return last;
    if (last) return false;
    path.remove_prefix(slash + 1);
  }
  return false;
}

std::variant<const Handler*, Response> Router::find(const Request& request, PathParams& params) const {
  const std::string_view method = request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
  std::string allowed;
  for (const Route& candidate : routes_) {
    if (!match(candidate, request.path, params)) continue;
    if (candidate.method == method) return &candidate.handler;
    if (allowed.find(candidate.method) == std::string::npos) {
      if (!allowed.empty()) allowed += ",";
      allowed += candidate.method;
    }
  }
  params.clear();
  if (allowed.empty()) return &fallback_;
  Response refused;
  refused.status = 405;
  refused.headers.push_back({"allow", std::move(allowed)});
  return refused;
}

}  // namespace qv::local_api
