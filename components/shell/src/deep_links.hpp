// qv/shell/deep_links.hpp - the deep links among a launch's arguments.
//
// A deep link is an argument after the program path that begins with one of the program's URL
// schemes followed by ":" (the scheme compared without regard to ASCII case), as the desktop hands
// "quorvane://..." links to the program. The links are passed on as they are; checking them is
// the application's job.
//
// Lives on: any thread (pure functions).
#pragma once

#include <string>
#include <vector>

namespace qv::shell {

[[nodiscard]] std::vector<std::string> deep_links_in(const std::vector<std::string>& args,
                                                     const std::vector<std::string>& schemes);

// JSON text of a list of strings.
[[nodiscard]] std::string json_string_list(const std::vector<std::string>& items);

}  // namespace qv::shell
