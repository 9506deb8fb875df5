// Tests of writing a new file: no replacement, no half-written file under its final name.
#include "diagnostics/linux/new_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.hpp"

namespace qv::app::diagnostics {
namespace new_file_test {
namespace {

using testing::TempDir;

// Checks write_new_file on real folders: the bytes and mode of a finished file, the refusal when
// the final name or its part name is taken, and the clean-up after a failed write. The result has
// two layers: Written or NameTaken as a value, and an error when the write itself cannot be done.
TEST(WriteNewFile, WritesTheBytesWithOwnerOnlyPermissions) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "bundle.zip";
  // With a umask of 0 the process masks no permission bits, so the 0600 expected below has to come
  // from the writer itself. The umask is process-wide, hence the old value goes back before an
  // assertion can leave the test.
  const mode_t old_mask = ::umask(0);
  auto written = write_new_file(path, "archive bytes");
  ::umask(old_mask);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, NewFileOutcome::Written);
  EXPECT_EQ(testing::read_file(path), "archive bytes");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(part_path_for(path)));
}

TEST(WriteNewFile, NeverReplacesAnExistingFileOrAnotherWritersPart) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "bundle.zip";
  testing::write_file(path, "earlier");
  EXPECT_EQ(write_new_file(path, "later"), NewFileOutcome::NameTaken);
  EXPECT_EQ(testing::read_file(path), "earlier");
  EXPECT_FALSE(std::filesystem::exists(part_path_for(path)));

  const std::filesystem::path other = dir.path() / "other.zip";
  // A part file that is already there belongs to another writer: the call must leave its bytes
  // alone and must not create the final file either.
  testing::write_file(part_path_for(other), "in progress");
  EXPECT_EQ(write_new_file(other, "mine"), NewFileOutcome::NameTaken);
  EXPECT_EQ(testing::read_file(part_path_for(other)), "in progress");
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST(WriteNewFile, AFailedWriteLeavesNeitherPartNorFinalFile) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "bundle.zip";
  // In a child process: a file size limit makes the write fail half-way.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 4096 bytes, so the 64 KiB write hits the limit part-way. With
    // SIGXFSZ ignored the write fails with an error instead of the signal killing the child. The
    // limit ends with the child, so other tests are not affected.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code carries the result: 0 when the write failed as wanted, 1 when it returned an
    // outcome. _exit skips the exit handlers and stream flushing inherited from the parent.
    auto written = write_new_file(path, std::string(64 * 1024, 'z'));
    ::_exit(written.has_value() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code, so that case must stop here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(part_path_for(path)));
}

TEST(WriteNewFile, AFolderThatCannotHoldFilesIsAnError) {
  // Under /proc no ordinary folder can be created, even by root, so this fails whoever runs the
  // tests.
  auto written = write_new_file("/proc/qv-no-such-dir/bundle.zip", "x");
  ASSERT_FALSE(written.has_value());
  EXPECT_FALSE(written.error().empty());
}

}  // namespace
}  // namespace new_file_test
}  // namespace qv::app::diagnostics
