// Tests of the server over real sockets on 127.0.0.1: binding, keep-alive, the framework's
// limits, the cap on open connections, accepting on after running out of descriptors, the
// graceful stop, the hand-off of an upgrade request and the answer to a handler that throws.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "qv/async/notify.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"
#include "route_fixture.hpp"
#include "upgrade_stream_impl.hpp"

namespace qv::local_api {
namespace server_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A blocking client that holds one connection for its lifetime. Its calls are synchronous, so
// `io_` is never run, and failures other than in `closed_by_server` are thrown as exceptions,
// which fail the test.
class Client {
 public:
  explicit Client(std::uint16_t port) : port_(port), socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  }

  // The request is HTTP/1.1 without a "Connection" header, so the connection stays open and
  // several calls in a row reuse it. A non-empty `extra_body` turns the GET into a POST.
  http::response<http::string_body> get(const std::string& target, const std::string& extra_body = {}) {
    http::request<http::string_body> request{extra_body.empty() ? http::verb::get : http::verb::post, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    if (!extra_body.empty()) request.body() = extra_body;
    // Derives the framing headers from the body, so it has to come after the body is set.
    request.prepare_payload();
    http::write(socket_, request);
    return read();
  }

  // Sends the bytes as they stand, past Beast's serializer, so that a test can send a malformed or
  // oversized request.
  void write_raw(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }

  http::response<http::string_body> read() {
    http::response<http::string_body> response;
    // `buffer_` is a member because a read may take in more than one response; what is left over
    // must be there for the next call.
    http::read(socket_, buffer_, response);
    return response;
  }

  // True when the server closed the connection.
  bool closed_by_server() {
    // Blocks until a byte or the end of the stream arrives. It reads from the socket and not from
    // `buffer_`, so the answer has to be read in full first; a further byte from the server leaves
    // `error` clear and gives false.
    char byte = 0;
    beast::error_code error;
    asio::read(socket_, asio::buffer(&byte, 1), error);
    // A close with request bytes still unread on the server's side can reach the client as a reset
    // instead of an orderly end, so both count.
    return error == asio::error::eof || error == asio::error::connection_reset;
  }

  tcp::socket& socket() { return socket_; }

 private:
  std::uint16_t port_;
  // Declared before `socket_`, which is built on it and must be destroyed first.
  asio::io_context io_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
};

// Every descriptor the process may still open is taken, under a soft limit lowered to at most
// 256, for the object's lifetime: the next accept fails with EMFILE.
class DescriptorsTaken {
 public:
  DescriptorsTaken() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges; the low value also keeps the loop below short.
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &low);
    // Opens until the first failure, which leaves no free descriptor number below the limit. The
    // limit holds for the whole process, so the server's threads are affected as well.
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
      taken_.push_back(fd);
    }
  }
  ~DescriptorsTaken() {
    for (const int fd : taken_) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }
  // A copy would close the same descriptor numbers a second time, by when they may belong to
  // something else.
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

// How many descriptors this process has open.
std::size_t open_descriptors() {
  std::size_t count = 0;
  // The iterator's own descriptor on the directory is counted too. It adds the same to each call,
  // so two results can be compared, but a single one is not exact.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Each test gets a fresh fixture. `runtime_` is declared first and so destroyed last, after the
// state that the server works on.
class Server : public ::testing::Test {
 protected:
  // Asks for port 0, which lets the system choose a free one, so tests running side by side don't
  // collide.
  ServerHandle start(RouteHandlers handlers, ServerLimits limits = {}) {
    auto bound = local_api_bind(state_, runtime_, 0, handlers, limits);
    // ASSERT macros need a function returning void, so a failed bind is thrown and fails the test
    // with the error's text.
    if (!bound) throw std::runtime_error(bound.error().display_text());
    return *bound;
  }

  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 1}};
  // Atomic because handlers run on the runtime's worker threads while the test thread reads the
  // count; the tests use it to tell whether requests reached a handler.
  std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
  LocalApiState state_{testing::stand_in_options(), {}, {}};
};

TEST_F(Server, BindsAPortOfItsOwnAndServesKeepAlive) {
  // An error left from an earlier attempt: the successful bind has to clear it, which is checked
  // below.
  set_listen_error(state_, "port_in_use");
  const ServerHandle server = start(testing::stand_in_handlers(calls_));
  EXPECT_NE(server.port(), 0);
  EXPECT_EQ(state_.port.load(), server.port());
  EXPECT_EQ(state_.listen_error(), std::nullopt);

  Client client(server.port());
  // Both requests go over one connection, so the second answer also shows that a 404 does not end
  // keep-alive.
  const auto missing = client.get("/nowhere");
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_EQ(missing[http::field::content_type], "application/json; charset=utf-8");
  EXPECT_EQ(missing[http::field::cache_control], "no-store");
  EXPECT_EQ(missing.body(), R"({"error":{"code":"COMMON_NOT_FOUND","details":{},"message":"resource not found"}})");
  // The query string must not take part in matching the route.
  const auto status = client.get("/v1/status?x=1");
  EXPECT_EQ(status.result_int(), 200);
  EXPECT_EQ(status.body(), "status");
  EXPECT_EQ(status[http::field::access_control_allow_origin], "*");
  // `stop` only starts the shutdown and `wait` blocks until it is complete, so the server is
  // finished before the fixture's members are destroyed.
  server.stop();
  server.wait();
}

TEST_F(Server, AHandlerThatThrowsAnswers500AndTheConnectionServesOn) {
  RouteHandlers handlers = testing::stand_in_handlers(calls_);
  handlers.config = [](Request&, const PathParams&) -> boost::asio::awaitable<Response> {
    throw std::runtime_error("broken");
    // Never reached, but the `co_return` makes the lambda a coroutine. Without it the exception
    // would leave the plain call instead of the awaited task.
    co_return Response{};
  };
  const ServerHandle server = start(handlers);
  Client client(server.port());
  const auto failed = client.get("/v1/config");
  EXPECT_EQ(failed.result_int(), 500);
  // The text of the exception, "broken", does not appear in the answer.
  EXPECT_EQ(failed.body(), R"({"error":{"code":"COMMON_INTERNAL","details":{},"message":"internal error"}})");
  EXPECT_EQ(client.get("/v1/status").body(), "status");
  server.stop();
  server.wait();
}

TEST_F(Server, APortHeldElsewhereIsPortInUse) {
  asio::io_context io;
  // Binds and listens on a port the system picks, and holds it until the test ends, so the bind
  // below must fail.
  tcp::acceptor holder(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  const std::uint16_t taken = holder.local_endpoint().port();
  // A marker value: a failed bind has to leave the state's port as it was.
  state_.port.store(4242);

  auto bound = local_api_bind(state_, runtime_, taken, testing::stand_in_handlers(calls_));
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().kind, ServeError::Kind::PortInUse);
  EXPECT_EQ(bound.error().display_text(), "port in use: " + std::to_string(taken));
  EXPECT_EQ(state_.listen_error(), "port_in_use");
  EXPECT_EQ(state_.port.load(), 4242);
}

TEST_F(Server, FrameworkLimitsRefuseAndClose) {
  ServerLimits limits;
  // Low limits, so that short requests exceed them: a header value of 2000 characters against 1024
  // bytes, and a body of 65 bytes against 64, one more than allowed.
  limits.header_limit_bytes = 1024;
  limits.body_limit_bytes = 64;
  const ServerHandle server = start(testing::stand_in_handlers(calls_), limits);
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  const Case cases[] = {
      {"head too large", "GET /v1/status HTTP/1.1\r\n" + host + "X-Big: " + std::string(2000, 'a') + "\r\n\r\n", 431},
      {"body too large", "POST /v1/live/start HTTP/1.1\r\n" + host + "Content-Length: 65\r\n\r\n" + std::string(65, 'b'),
       413},
      {"not HTTP", "GARBAGE\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new connection for each case, since the server closes it after refusing.
    Client client(server.port());
    client.write_raw(c.bytes);
    EXPECT_EQ(client.read().result_int(), c.status);
    EXPECT_TRUE(client.closed_by_server());
  }
  // The refusals come before routing: no handler was called for any of the cases.
  EXPECT_EQ(calls_->load(), 0);
  server.stop();
  server.wait();
}

TEST_F(Server, AnAnswerLargerThanTheSocketTakesAtOnceArrivesWholeOnAKeptConnection) {
  // More than a fresh loopback socket holds: the rest is written once the client reads.
  auto body = std::make_shared<std::string>(7 << 20, 'z');
  (*body)[body->size() - 1] = 'e';
  RouteHandlers handlers;
  // The handler shares ownership of the text, so it stays valid on the worker threads without a
  // reference to the test's locals.
  handlers.status = [body](Request&, const PathParams&) -> boost::asio::awaitable<Response> {
    Response response;
    response.status = 200;
    response.body = *body;
    co_return response;
  };
  const ServerHandle server = start(handlers);
  Client client(server.port());
  // The second round shows that a response written in several parts leaves the connection in order
  // for the next request.
  for (int round = 0; round < 2; ++round) {
    // The body of 7 << 20 = 7340032 bytes stays below the 8 MiB that Beast's parser accepts for a
    // response by default; a larger one would fail here in the client.
    const auto answer = client.get("/v1/status");
    EXPECT_EQ(answer.result_int(), 200);
    EXPECT_EQ(answer.body().size(), body->size());
    // Compared inside EXPECT_TRUE, so that a mismatch doesn't print two strings of 7 MiB.
    EXPECT_TRUE(answer.body() == *body);
  }
  server.stop();
  server.wait();
}

// The answer's bytes are Beast's own serialization of the fields it carries, framed for the
// request's version: "Connection" only where it differs from the version's default, the length
// last, a HEAD answer without its body, and a handler's own framing headers left out.
TEST_F(Server, AnswersAreFramedAsBeastFramesThemForEachVersion) {
  RouteHandlers handlers = testing::stand_in_handlers(calls_);
  handlers.status = [](Request& request, const PathParams&) -> asio::awaitable<Response> {
    Response response;
    // 299 is a status Beast has no reason phrase for, which covers the status line of an unknown
    // code.
    response.status = request.query == "odd" ? 299 : 200;
    // The handler's length of 3 contradicts its body of 12 bytes, and its "Connection" value asks
    // for something else than the request did. Were either sent on, the comparison of the bytes
    // would fail.
    response.headers = {{"ETag", "\"7\""}, {"content-length", "3"}, {"Connection", "upgrade"}};
    response.body = "twelve bytes";
    co_return response;
  };
  const ServerHandle server = start(handlers);
  struct Case {
    const char* name;
    std::string request_line;
    std::string extra_header;
    // In Beast's notation, major times ten plus minor: 11 is HTTP/1.1.
    unsigned version;
    bool keep_alive;
    bool head;
  };
  const Case cases[] = {
      {"1.1 kept", "GET /v1/status HTTP/1.1", "", 11, true, false},
      {"1.1 closed", "GET /v1/status HTTP/1.1", "Connection: close\r\n", 11, false, false},
      {"1.0 closed", "GET /v1/status HTTP/1.0", "", 10, false, false},
      {"1.0 kept", "GET /v1/status HTTP/1.0", "Connection: keep-alive\r\n", 10, true, false},
      {"HEAD", "HEAD /v1/status HTTP/1.1", "", 11, true, true},
      {"status without a reason", "GET /v1/status?odd HTTP/1.1", "", 11, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(server.port());
    client.write_raw(c.request_line + "\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                     c.extra_header + "\r\n");
    std::string raw;
    // Returns the size up to and including the blank line, but `raw` may already hold part of the
    // body behind it.
    const std::size_t head_size = asio::read_until(client.socket(), asio::dynamic_buffer(raw), "\r\n\r\n");
    // A HEAD answer announces 12 bytes and sends none; waiting for them would block on the kept
    // connection.
    const std::size_t body_size = c.head ? 0 : 12;
    if (raw.size() < head_size + body_size) {
      // Reads exactly what is missing, as a kept connection has no end to read up to. With 5 body
      // bytes already in `raw`, it asks for 7 more.
      asio::read(client.socket(), asio::dynamic_buffer(raw), asio::transfer_exactly(head_size + body_size - raw.size()));
    }

    http::response_parser<http::string_body> parser;
    // Tells the parser that no body follows despite the length, and has to be set before any bytes
    // are put in.
    parser.skip(c.head);
    beast::error_code error;
    parser.put(asio::buffer(raw), error);
    ASSERT_FALSE(error) << error.message();
    const auto& parsed = parser.get();
    http::response<http::string_body> expected;
    expected.version(c.version);
    expected.result(parsed.result_int());
    // Copies the received fields in their order, so the comparison below tests the framing and not
    // which other fields the server adds.
    for (const auto& field : parsed) {
      // These two are left out of the copy and set below by Beast itself; copied, they would only
      // confirm what the server sent.
      if (field.name() == http::field::connection || field.name() == http::field::content_length) continue;
      expected.insert(field.name_string(), field.value());
    }
    // Beast adds "Connection" only where the wish differs from the version's default. The length
    // is set after it, which puts it last.
    expected.keep_alive(c.keep_alive);
    expected.content_length(12);
    std::ostringstream written;
    if (c.head) {
      written << expected.base();
    } else {
      expected.body() = "twelve bytes";
      written << expected;
    }
    // Compares whole messages, so the order, spelling and spacing of the fields count too.
    EXPECT_EQ(raw, written.str());
    // HTTP/1.1 keeps a connection by default and 1.0 closes it. "1.0 kept" compares true with
    // false and expects one field; "1.0 closed" compares false with false and expects none.
    EXPECT_EQ(parsed.count(http::field::connection), c.keep_alive == (c.version >= 11) ? 0U : 1U);
    EXPECT_EQ(parsed[http::field::etag], "\"7\"");
    EXPECT_EQ(parsed.result_int(), c.request_line.find("odd") != std::string::npos ? 299U : 200U);
    // Checked only for closed cases, because on a kept connection this read would block.
    if (!c.keep_alive) {
      EXPECT_TRUE(client.closed_by_server());
    }
  }
  server.stop();
  server.wait();
}

TEST_F(Server, PastTheCapANewConnectionIsAnswered503AndClosedWhileKeptOnesAreServed) {
  ServerLimits limits;
  limits.max_connections = 2;
  const ServerHandle server = start(testing::stand_in_handlers(calls_), limits);
  Client first(server.port());
  Client second(server.port());
  // A full exchange on each connection makes sure that both are accepted and hold their places
  // before the third one comes.
  EXPECT_EQ(first.get("/v1/status").result_int(), 200);
  EXPECT_EQ(second.get("/v1/status").result_int(), 200);

  Client third(server.port());
  const auto refused = third.get("/v1/status");
  EXPECT_EQ(refused.result_int(), 503);
  EXPECT_FALSE(refused.keep_alive());
  EXPECT_TRUE(third.closed_by_server());
  EXPECT_EQ(second.get("/v1/status").result_int(), 200);
  // One call from `first` and two from `second`; the refused request reached no handler.
  EXPECT_EQ(calls_->load(), 3);

  // A connection the server closes frees its place before the client sees it closed.
  first.write_raw("GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nConnection: close\r\n\r\n");
  // The answer is read in full first, since `closed_by_server` would take any byte of it for an
  // open connection.
  EXPECT_EQ(first.read().result_int(), 200);
  EXPECT_TRUE(first.closed_by_server());
  // Fits under the cap of 2 only because `first` gave up its place; `second` is still connected.
  Client fourth(server.port());
  EXPECT_EQ(fourth.get("/v1/status").result_int(), 200);
  server.stop();
  server.wait();
}

// Out of descriptors, the accept fails with EMFILE: the listener waits 100 ms, then twice as long
// each time up to 1 s, on the server's clock, logs the run of failures once, and accepts the
// waiting connection once descriptors are free again; a later run starts over.
TEST_F(Server, AnAcceptThatFailsForWantOfDescriptorsIsTriedAgainUntilItWorks) {
  log::ScopedCapture log;
  // The server's waits run on this clock, so the back-off of several seconds takes hardly any real
  // time.
  auto clock = std::make_shared<async::VirtualClock>();
  LocalApiPorts ports;
  ports.clock = clock;
  // A state of its own, because the fixture's `state_` is built without this clock.
  LocalApiState state(testing::stand_in_options(), ports, {});
  auto bound = local_api_bind(state, runtime_, 0, testing::stand_in_handlers(calls_));
  ASSERT_TRUE(bound);
  const ServerHandle server = *bound;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), server.port());
  // Whether the listener goes to sleep for `wait_ms` on the clock within 10 s of real time.
  const auto asleep_for = [&](std::int64_t wait_ms) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The listener runs on another thread, so its deadline is polled. The clock may be advanced
    // only once the deadline is set, or the step would come before the wait it is meant to end.
    while (clock->next_deadline_ms() != clock->mono_ms() + wait_ms) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::yield();
    }
    return true;
  };

  // Taken after the bind and before any client exists, so it counts the listener but no
  // connection.
  const std::size_t open_before = open_descriptors();
  // The second run shows that the wait starts again at 100 ms and that a new run of failures is
  // logged again.
  for (std::size_t run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // The earlier run's connection is closed on the server's side too, so no descriptor it frees
    // lets this run's accept through while the others are taken.
    const auto closed_limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (open_descriptors() > open_before && std::chrono::steady_clock::now() < closed_limit) std::this_thread::yield();
    ASSERT_EQ(open_descriptors(), open_before) << "the earlier connection is still open on the server";
    asio::io_context io;
    tcp::socket client(io);
    // Opens the client's descriptor now, as none would be left once `taken` exists; the later
    // connect needs no new one.
    client.open(tcp::v4());
    {
      const DescriptorsTaken taken;
      // Succeeds although the server can't accept: the system completes the connection and queues
      // it on the listening socket.
      client.connect(endpoint);
      // Doubling gives 100, 200, 400 and 800; the next would be 1600 and is cut to 1000. Each
      // advance ends one wait and causes one more failed accept.
      for (const std::int64_t wait_ms : {100, 200, 400, 800, 1000, 1000}) {
        ASSERT_TRUE(asleep_for(wait_ms)) << "no retry after " << wait_ms << " ms";
        clock->advance(wait_ms);
      }
      // Waits for the seventh failure while the descriptors are still taken. If they were freed
      // earlier, that attempt could succeed and the count below would be off.
      ASSERT_TRUE(asleep_for(1000));
    }
    // The descriptors are free again, so the attempt after this wait takes the queued connection.
    clock->advance(1000);
    http::request<http::string_body> request{http::verb::get, "/v1/status", 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(server.port()));
    http::write(client, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> answer;
    http::read(client, buffer, answer);
    EXPECT_EQ(answer.result_int(), 200);
    // One line for each run, although each run has seven failed accepts.
    EXPECT_EQ(log.count("local_api.server.error"), run);
    EXPECT_EQ(log.count("local_api.server.accepting"), run);
  }
  const auto failed = log.sink().events_with_key("local_api.server.error");
  EXPECT_EQ(failed.front().text("error"), "Too many open files");
  // The first attempt and the six retries made in the loop, each of which failed.
  EXPECT_EQ(log.sink().events_with_key("local_api.server.accepting").front().field("failures"),
            log::FieldValue(std::uint64_t{7}));
  server.stop();
  server.wait();
}

TEST_F(Server, AnIdleConnectionIsClosed) {
  ServerLimits limits;
  limits.idle_timeout_ms = 20;
  const ServerHandle server = start(testing::stand_in_handlers(calls_), limits);
  Client client(server.port());
  EXPECT_EQ(client.get("/v1/status").result_int(), 200);
  // No further request is sent, so only the idle timeout can end the connection. The call blocks
  // until it does, which spares the test a sleep.
  EXPECT_TRUE(client.closed_by_server());
  server.stop();
  server.wait();
}

TEST_F(Server, StopLetsRequestsInProgressFinishAndRefusesNewConnections) {
  auto gate = std::make_shared<async::Notify>();
  auto entered = std::make_shared<std::promise<void>>();
  RouteHandlers handlers = testing::stand_in_handlers(calls_);
  // Both objects are held through shared pointers: a promise can't be copied, and a lambda holding
  // it by value couldn't be either.
  handlers.status = [gate, entered](Request&, const PathParams&) -> asio::awaitable<Response> {
    // A promise can be fulfilled only once, so this route must be requested exactly once; that is
    // why the idle client below asks for another path.
    entered->set_value();
    co_await gate->wait();
    Response response;
    response.body = "finished";
    co_return response;
  };
  const ServerHandle server = start(handlers);

  Client idle(server.port());
  EXPECT_EQ(idle.get("/kits/racer/").result_int(), 200);
  Client busy(server.port());
  http::request<http::string_body> request{http::verb::get, "/v1/status", 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(server.port()));
  http::write(busy.socket(), request);
  // Without this wait, `stop` could come before the request is in its handler, and nothing would
  // be in progress to finish.
  entered->get_future().wait();

  // Has to return while the handler is still held at the gate, as the same thread opens the gate
  // further down.
  server.stop();
  // The idle keep-alive connection is closed after the listener, so from here no connect succeeds.
  EXPECT_TRUE(idle.closed_by_server());
  asio::io_context io;
  tcp::socket late(io);
  beast::error_code refused;
  late.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server.port()), refused);
  EXPECT_EQ(refused, asio::error::connection_refused);
  // The held request keeps the shutdown from completing.
  EXPECT_FALSE(server.done());

  gate->notify();
  const auto answer = busy.read();
  EXPECT_EQ(answer.body(), "finished");
  // The answer itself tells the client that the connection will not be kept, because the server is
  // stopping.
  EXPECT_FALSE(answer.keep_alive());
  server.wait();
  EXPECT_TRUE(server.done());
}

TEST_F(Server, AnUpgradeRequestHandsTheStreamToItsHandler) {
  RouteHandlers handlers = testing::stand_in_handlers(calls_);
  handlers.events_ws = [](Request&, const PathParams&) -> asio::awaitable<Response> {
    Response response;
    response.upgrade = [](UpgradeStream upgraded) -> asio::awaitable<void> {
      // A reference into `upgraded`, which lives in the coroutine's frame and so outlasts each
      // suspension below.
      auto& inside = upgraded.impl();
      beast::websocket::stream<beast::tcp_stream> ws(std::move(inside.stream));
      // The server has already read the handshake request, so it is passed in. An accept without
      // it would wait on the stream for a second one.
      co_await ws.async_accept(inside.request, asio::use_awaitable);
      beast::flat_buffer message;
      co_await ws.async_read(message, asio::use_awaitable);
      ws.text(true);
      co_await ws.async_write(message.data(), asio::use_awaitable);
    };
    co_return response;
  };
  const ServerHandle server = start(handlers);

  asio::io_context io;
  beast::websocket::stream<tcp::socket> ws(io);
  // The handshake runs over the TCP layer, so that layer must be connected first.
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server.port()));
  ws.handshake("127.0.0.1:" + std::to_string(server.port()), "/v1/events");
  // The temporary string lives until the end of the statement, which is enough because this write
  // blocks; an asynchronous one would need a longer-lived buffer.
  ws.write(asio::buffer(std::string("hello")));
  beast::flat_buffer echoed;
  ws.read(echoed);
  EXPECT_EQ(beast::buffers_to_string(echoed.data()), "hello");

  // Without the upgrade headers the same handler's answer is written as a plain response.
  Client plain(server.port());
  EXPECT_EQ(plain.get("/v1/events").result_int(), 200);
  server.stop();
  server.wait();
}

}  // namespace
}  // namespace server_test
}  // namespace qv::local_api
