// qv/local_api/router.hpp - the route table: method and path patterns to handlers, and a fallback.
//
// A pattern is a path of segments: a literal segment matches itself, "{name}" matches one
// non-empty segment and "{*name}" matches the non-empty rest of the path, slashes included. A
// trailing slash is a segment of its own ("/kits/{slug}/" does not match "/kits/abc"). Routes are
// tried in the order they were added. A path that some route matches under another method gets
// 405 with an `allow` header listing that path's methods; a HEAD request is served by the GET
// route. A path no route matches goes to the fallback. `find` only chooses: the caller runs the
// handler it names, in a coroutine of its own, so that routing adds no coroutine frame.
//
// Lives on: any thread once built (immutable; `dispatch` may run on many tasks at once).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/local_api/http.hpp"

namespace qv::local_api {

// The captures of the matched pattern, by name.
using PathParams = std::map<std::string, std::string, std::less<>>;

using Handler = std::function<boost::asio::awaitable<Response>(Request&, const PathParams&)>;

class Router {
 public:
  Router& route(std::string_view method, std::string_view pattern, Handler handler);
  Router& fallback(Handler handler);

  // The handler of the route the request takes (the fallback's when none matches its path), with
  // the pattern's captures in `params`; or the 405 answer when only other methods' routes match.
  // The handler is the router's, valid as long as it is.
  [[nodiscard]] std::variant<const Handler*, Response> find(const Request& request, PathParams& params) const;

 private:
  struct Segment {
    enum class Kind { Literal, Capture, Rest } kind;
    std::string text;  // the literal, or the capture's name
  };
  struct Route {
    std::string method;
    std::vector<Segment> segments;
    Handler handler;
  };

  [[nodiscard]] static bool match(const Route& route, std::string_view path, PathParams& params);

  std::vector<Route> routes_;
  Handler fallback_;
};

}  // namespace qv::local_api
