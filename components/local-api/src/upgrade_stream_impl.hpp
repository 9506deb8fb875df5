// upgrade_stream_impl.hpp - the inside of an upgraded connection, for the local API's WebSocket code.
//
// The stream owns the socket; `buffer` holds bytes already read past the request, which a
// WebSocket accept must consume first; `request` is the upgrade request as parsed.
//
// Lives on: the task of the upgrade handler that owns it.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "qv/local_api/http.hpp"

namespace qv::local_api {

struct UpgradeStream::Impl {
  boost::beast::tcp_stream stream;
  boost::beast::flat_buffer buffer;
  boost::beast::http::request<boost::beast::http::string_body> request;
};

}  // namespace qv::local_api
