// platform/http/curl_transfer.hpp - the libcurl transfer of components/http, under the names
// platform/http uses.
//
// Internal to platform/http.
#pragma once

#include "qv/http/transfer.hpp"

namespace qv::app::platform::http::detail {

using qv::http::BodySink;
using qv::http::HandlePool;
using qv::http::ReceivedHead;
using qv::http::Transfer;
using qv::http::TransportFailure;

}  // namespace qv::app::platform::http::detail
