// pulse_host_test.cpp - the audio output against a real PulseAudio daemon of the test's own.
//
// The daemon runs in a private runtime folder with a null sink as its only sink and no
// autospawn; what the player sends is recorded from the sink's monitor with parec. The user's own
// sound server is never touched.
#include "qv/voice_audio/player.hpp"
#include "qv/voice_audio/pulse_host.hpp"

#include "qv/testing/temp_folder.hpp"
#include "tools.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

extern char** environ;

namespace qv::voice_audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 10s) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// A child process with extra environment and stdout to a file (or /dev/null).
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
        const std::string& stdout_path = "/dev/null") {
    std::vector<std::string> env_text(extra_env);
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  // Waits for the child to end by itself.
  void wait() {
    if (pid_ <= 0) return;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  [[nodiscard]] bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

bool can_connect(const std::string& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

class PulseDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_program("pulseaudio") || !test::have_program("parec")) {
      GTEST_SKIP() << "pulseaudio or parec missing";
    }
    socket_ = (folder_ / "native").string();
    env_ = {"XDG_RUNTIME_DIR=" + folder_.path().string(), "PULSE_RUNTIME_PATH=" + (folder_ / "pulse").string(),
            "HOME=" + folder_.path().string(), "PULSE_STATE_PATH=" + (folder_ / "state").string()};
    daemon_ = std::make_unique<Child>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
                                 "-L", "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                                 "-L", "module-null-sink sink_name=qvtest rate=48000 channels=2 format=float32le"},
        env_);
    ASSERT_TRUE(eventually([&] { return can_connect(socket_); })) << "the daemon did not start";
    host_ = make_pulse_host("unix:" + socket_);
  }

  std::string pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"pactl", "--server=unix:" + socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto out = folder_ / "pactl.out";
    Child(argv, env_, out.string()).wait();
    const auto bytes = test::read_bytes(out);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  qv::testing::TempFolder folder_{"qv-pulse-"};
  std::string socket_;
  std::vector<std::string> env_;
  std::unique_ptr<Child> daemon_;
  std::unique_ptr<AudioHost> host_;
};

TEST_F(PulseDaemon, TheNullSinkIsTheDefaultOutput) {
  auto outputs = list_output_devices(*host_);
  ASSERT_TRUE(outputs.has_value()) << outputs.error().display();
  ASSERT_EQ(outputs->size(), 1U);
  const AudioDevice& sink = outputs->front();
  EXPECT_EQ(sink.id, "PulseAudio:qvtest");
  EXPECT_TRUE(sink.is_default);
  EXPECT_EQ(sink.sample_rate, 48000U);
  EXPECT_EQ(sink.channels, 2);
  EXPECT_EQ(sink.sample_format, SampleFormat::F32);
  auto inputs = list_input_devices(*host_);
  ASSERT_TRUE(inputs.has_value());
  EXPECT_TRUE(inputs->empty());  // the monitor is not an input device
  auto by_host_case = resolve_output_device(*host_, DeviceSelector::id("pulseaudio:qvtest"));
  ASSERT_TRUE(by_host_case.has_value());
  EXPECT_EQ(by_host_case->config.sample_rate, 48000U);
}

TEST_F(PulseDaemon, AToneArrivesAtTheMonitorAtItsFrequencyAndLevel) {
  const auto recording = folder_ / "monitor.raw";
  Child parec({"parec", "--server=unix:" + socket_, "-d", "qvtest.monitor", "--format=s16le", "--rate=48000",
               "--channels=1", "--raw", "--latency-msec=20"},
              env_, recording.string());
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(recording); }));

  auto player = open_output(*host_, DeviceSelector::default_device(), 0.5F);
  ASSERT_TRUE(player.has_value()) << player.error().display();
  EXPECT_EQ((*player)->sample_rate(), 48000U);
  ASSERT_TRUE((*player)->write(test::sine(440, 24000, 24000, 0.8F), 24000).has_value());
  ASSERT_TRUE((*player)->flush().has_value());
  ASSERT_TRUE(eventually([&] { return (*player)->is_idle(); }));
  EXPECT_FALSE((*player)->stream_error().has_value());
  EXPECT_TRUE((*player)->latency().has_value());
  // Wait until the monitor has the whole second (and the silence after it) recorded.
  ASSERT_TRUE(eventually([&] { return std::filesystem::file_size(recording) >= 2 * 48000 * 2; }));
  parec.stop();

  const auto samples = test::read_s16(recording);
  std::size_t first = 0;
  while (first < samples.size() && std::abs(samples[first]) < 0.05F) ++first;
  ASSERT_LT(first + 48000, samples.size()) << "the tone never reached the monitor";
  const std::vector<float> tone(samples.begin() + static_cast<std::ptrdiff_t>(first) + 2400,
                                samples.begin() + static_cast<std::ptrdiff_t>(first) + 45600);
  // A loaded machine may leave short gaps (underruns) in the recording: the peak frequency and the
  // median block level are measured so that a gap does not change them.
  EXPECT_NEAR(test::peak_hz(tone, 48000, 400, 480), 440.0, 1.0);
  const double expected_db = 20.0 * std::log10(0.8 * 0.5 / std::sqrt(2.0));
  EXPECT_NEAR(test::median_block_db(tone, 48000), expected_db, 0.5);
}

TEST_F(PulseDaemon, UnloadingTheSinkWhilePlayingEndsWithAnErrorNotAHang) {
  const std::string module = pactl({"load-module", "module-null-sink", "sink_name=qvgone", "rate=44100"});
  ASSERT_FALSE(module.empty());
  auto player = open_output(*host_, DeviceSelector::id("PulseAudio:qvgone"), 1.0F);
  ASSERT_TRUE(player.has_value()) << player.error().display();
  EXPECT_EQ((*player)->sample_rate(), 44100U);
  ASSERT_TRUE((*player)->write(test::sine(440, 24000, 24000 * 5, 0.5F), 24000).has_value());
  ASSERT_TRUE(eventually([&] { return *(*player)->played_frames() > 4410; }));
  pactl({"unload-module", module.substr(0, module.find('\n'))});
  ASSERT_TRUE(eventually([&] { return (*player)->stream_error().has_value(); }));
  auto failed = (*player)->write(std::vector<float>{0.1F}, 24000);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code(), voice_core::Code::AudioDevice);
  const auto start = Clock::now();
  player->reset();
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(PulseHost, NoServerIsAnErrorNotAHang) {
  const qv::testing::TempFolder folder("qv-pulse-none-");
  auto host = make_pulse_host("unix:" + (folder / "nothing").string());
  const auto start = Clock::now();
  auto outputs = list_output_devices(*host);
  ASSERT_FALSE(outputs.has_value());
  EXPECT_EQ(outputs.error().code(), voice_core::Code::AudioDevice);
  EXPECT_LT(Clock::now() - start, 5s);
  auto player = open_output(*host, DeviceSelector::default_device(), 1.0F);
  EXPECT_FALSE(player.has_value());
}

}  // namespace
}  // namespace qv::voice_audio
