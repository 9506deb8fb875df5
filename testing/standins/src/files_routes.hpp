// standins/files_routes.hpp - the stand-in cloud's files: media pictures and the agent's downloads.
//
// "/v1/media/avatars/default.png" and "/v1/media/gifts/<id>.png", the pictures the agent falls
// back to for viewers and gifts, are small PNG discs made at start (open to everyone, as pictures
// are loaded by pages); "/v1/agent/download" is the page the agent sends the user to for a new
// version (the release endpoint itself is the updates stand-in's).
//
// Lives on: the FakeCloud's server thread (fixed answers).
#pragma once

#include <string>

#include "route_kit.hpp"

namespace qv::testing::standins {

void add_file_routes(RouteTable& routes);

// A PNG of `size` x `size` pixels: a disc of the colour on white.
[[nodiscard]] std::string disc_png(unsigned size, unsigned char red, unsigned char green, unsigned char blue);

}  // namespace qv::testing::standins
