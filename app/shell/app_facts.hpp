// shell/app_facts.hpp - build facts the application commands answer with, and the fixed web pages.
//
// The shell fills these from the embedded application configuration: the version, the cloud API
// base URL (the same value the `ApiClient` is built with), the application folder, and the
// product website's base URL. The third-party pages default to their public addresses.
//
// Lives on: any thread (plain values).
#pragma once

#include <filesystem>
#include <string>

namespace qv::app::shell {

struct AppFacts {
  std::string version;            // "0.1.44153"
  std::string api_base_url;       // scheme and host, no trailing path
  std::filesystem::path app_dir;  // holds "data" and "logs"
};

struct WebLinks {
  std::string website_base_url;  // the product website, without trailing "/"
  std::string api_base_url;      // the cloud API base URL
  std::string chrome_download_url = "https://www.google.com/chrome/";
  std::string scripthookv_url = "https://www.dev-c.com/gtav/scripthookv/";
  std::string shvdn3_url = "https://github.com/scripthookvdotnet/scripthookvdotnet/releases";
};

}  // namespace qv::app::shell
