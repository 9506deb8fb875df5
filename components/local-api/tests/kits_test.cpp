// Tests of kit file serving over a real server on 127.0.0.1 and a real kit folder with symbolic
// links leading inside and outside it: refused paths, content types, the entry route, the slot.
#include <gtest/gtest.h>

#include <fstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "fakes.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/local_api/kits.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::local_api {
namespace kits_test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

// Serves a real folder through a real server and checks what comes back over a socket, so routing,
// percent-decoding and path checks are tested together. The fixture builds a kit with files, links
// and neighbouring folders, binds the two kit routes and stops the server after each test. Until a
// test registers this source in the state, no slug is found; afterwards only "demo" leads to a
// folder. A separate test checks the mapping from file extension to content type without a server.
class OneKit final : public KitFilesSource {
 public:
  explicit OneKit(KitLocation kit) : kit_(std::move(kit)) {}
  std::optional<KitLocation> lookup(std::string_view slug) const override {
    if (slug != "demo") return std::nullopt;
    return kit_;
  }

 private:
  KitLocation kit_;
};

// Creates missing parent folders first. Binary mode keeps the bytes as given, and the temporary
// stream is closed at the end of its statement, so the file is complete on return.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class Kits : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path kit = folder_ / "kit";
    write_file(kit / "index.html", "<p>entry</p>");
    // The upper-case extension checks that the content type ignores case while the file name
    // itself is used as written.
    write_file(kit / "app.JS", "run()");
    write_file(kit / "page.htm", "htm");
    write_file(kit / "data.bin", std::string("\0\1\2", 3));
    write_file(kit / "sub" / "style.css", "p{}");
    write_file(folder_ / "secret.txt", "secret");
    // The folder's path begins with the same characters as the kit's, so a plain comparison of
    // path strings would take it for a part of the kit.
    write_file(folder_ / "kit-sibling" / "x.txt", "sibling");
    fs::create_symlink(kit / "sub" / "style.css", kit / "inside.css");
    fs::create_symlink(folder_ / "secret.txt", kit / "outside.txt");
    // A relative target is resolved from the folder that holds the link, here kit, so it leads to
    // the sibling folder next to it.
    fs::create_symlink("../kit-sibling/x.txt", kit / "sibling.txt");
    // The link sits in the middle of a requested path rather than at its end, so checking the last
    // component alone would not notice it.
    fs::create_directory_symlink(folder_.path(), kit / "up");
    RouteHandlers handlers;
    handlers.kit_entry = kit_entry_handler(state_, runtime_);
    handlers.kit_file = kit_file_handler(state_, runtime_);
    // Port 0 lets the system choose a free port; get() asks the handle for the real one.
    auto bound = local_api_bind(state_, runtime_, 0, handlers);
    ASSERT_TRUE(bound);
    server_.emplace(*bound);
  }
  void TearDown() override {
    // The server has to be asked to stop before it is waited for, and both must happen while the
    // state, the runtime and the folder still exist.
    server_->stop();
    server_->wait();
  }
  LocalApiPorts ports() const {
    LocalApiPorts out;
    out.live = std::make_shared<testing::FakeLivePort>();
    out.sessions = std::make_shared<testing::FakeSessionStore>();
    out.clock = std::make_shared<async::VirtualClock>(1'714'557'600'000, 0);
    return out;
  }
  http::response<http::string_body> get(const std::string& target) const {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server_->port()));
    // The target goes out exactly as the test wrote it. A client that tidies paths would remove
    // "..", "./" and "//" before the server saw them. 11 is HTTP/1.1.
    http::request<http::string_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(server_->port()));
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // Each request uses a connection of its own. Without an error_code argument these calls throw
    // on failure, which fails the test.
    http::read(socket, buffer, response);
    return response;
  }

  qv::testing::TempFolder folder_{"kits"};
  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 1}};
  LocalApiState state_{LocalApiOptions{}, ports(), {}};
  // Optional because the server exists only once SetUp has bound it.
  std::optional<ServerHandle> server_;
};

TEST_F(Kits, EverySlugIsNotFoundUntilAKitSourceIsRegistered) {
  const auto answer = get("/kits/demo/");
  EXPECT_EQ(answer.result_int(), 404);
  EXPECT_EQ(answer.body(), R"({"error":{"code":"COMMON_NOT_FOUND","details":{},"message":"resource not found"}})");
}

TEST_F(Kits, FilesInsideTheKitAreServedAndEveryOtherPathIsNotFound) {
  log::ScopedCapture capture;
  // The slot takes one source. The second call returns false and is logged, and its different
  // entry file shows which source is in use: "/kits/demo/" still answers with index.html.
  ASSERT_TRUE(set_kit_files_source(state_, std::make_shared<OneKit>(KitLocation{folder_ / "kit", "index.html"})));
  EXPECT_FALSE(set_kit_files_source(state_, std::make_shared<OneKit>(KitLocation{folder_ / "kit", "app.JS"})));
  EXPECT_EQ(capture.sink().count("local_api.kit_files.already_set"), 1U);

  struct Case {
    std::string target;
    unsigned status;
    std::string content_type;
    std::string body;
  };
  // The length is passed for data.bin because its first byte is NUL, where a plain literal would
  // end. An encoded slash works like a written one, but an encoded dot pair, backslash or NUL is
  // refused. page.htm falls back to the general type, as .htm is not mapped.
  const std::vector<Case> cases = {
      {"/kits/demo/", 200, "text/html; charset=utf-8", "<p>entry</p>"},
      {"/kits/demo/index.html", 200, "text/html; charset=utf-8", "<p>entry</p>"},
      {"/kits/demo/app.JS", 200, "text/javascript; charset=utf-8", "run()"},
      {"/kits/demo/page.htm", 200, "application/octet-stream", "htm"},
      {"/kits/demo/data.bin", 200, "application/octet-stream", std::string("\0\1\2", 3)},
      {"/kits/demo/sub/style.css", 200, "text/css; charset=utf-8", "p{}"},
      {"/kits/demo/sub%2Fstyle.css", 200, "text/css; charset=utf-8", "p{}"},
      {"/kits/demo/inside.css", 200, "text/css; charset=utf-8", "p{}"},  // a link to a file inside
      {"/kits/demo/outside.txt", 404, "", ""},   // a link to a file outside
      {"/kits/demo/sibling.txt", 404, "", ""},   // outside, in a folder whose name starts alike
      {"/kits/demo/up/secret.txt", 404, "", ""},  // through a linked folder outside
      {"/kits/demo/sub", 404, "", ""},           // a directory
      {"/kits/demo/sub/", 404, "", ""},
      {"/kits/demo/sub//style.css", 404, "", ""},
      {"/kits/demo/./index.html", 404, "", ""},
      {"/kits/demo/../secret.txt", 404, "", ""},
      {"/kits/demo/%2e%2e/secret.txt", 404, "", ""},
      {"/kits/demo/sub%5Cstyle.css", 404, "", ""},
      {"/kits/demo/c:index.html", 404, "", ""},
      {"/kits/demo/index.html%00", 404, "", ""},
      {"/kits/demo/%zz", 404, "", ""},
      {"/kits/demo/missing.js", 404, "", ""},
      {"/kits/other/", 404, "", ""},
      {"/kits/other/index.html", 404, "", ""},
  };
  for (const Case& c : cases) {
    const auto answer = get(c.target);
    EXPECT_EQ(answer.result_int(), c.status) << c.target;
    if (c.status != 200) {
      // A refused path, a missing file and an unknown slug share one body, so the answer does not
      // reveal whether something exists outside the kit.
      EXPECT_EQ(answer.body(), R"({"error":{"code":"COMMON_NOT_FOUND","details":{},"message":"resource not found"}})")
          << c.target;
      continue;
    }
    EXPECT_EQ(answer[http::field::content_type], c.content_type) << c.target;
    EXPECT_EQ(answer[http::field::cache_control], "no-cache") << c.target;
    // With nosniff the browser keeps to the declared type, which matters for files sent with the
    // general one.
    EXPECT_EQ(answer["x-content-type-options"], "nosniff") << c.target;
    EXPECT_EQ(answer.body(), c.body) << c.target;
  }
}

TEST(KitContentType, TheExtensionAfterTheLastDotDecidesWithoutRegardToCase) {
  // In "x.tar.gz" only "gz" counts, and it has no mapping. A name without a dot has no extension,
  // even when the whole name is "html", and a trailing dot leaves an empty one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.mjs", "text/javascript; charset=utf-8"}, {"A.JSON", "application/json; charset=utf-8"},
      {"f.WOFF2", "font/woff2"},                   {"x.tar.gz", "application/octet-stream"},
      {"clip.webm", "video/webm"},                 {"m.wasm", "application/wasm"},
      {"noext", "application/octet-stream"},       {"trailing.", "application/octet-stream"},
      {"i.jpeg", "image/jpeg"},                    {"html", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(kit_content_type(path), type) << path;
}

}  // namespace
}  // namespace kits_test
}  // namespace qv::local_api
