// Tests of the export's temporary file: it is the export's own, it never touches another file
// (a leftover "<name>.part" or a link there), and it leaves nothing behind when not committed.
#include "metrics/services/export_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/testing/temp_folder.hpp"

namespace qv::app::metrics {
namespace export_file_test {
namespace {

namespace fs = std::filesystem;

// Its three bytes must open the content, or commit refuses the file; tests that expect a saved
// file write it first.
const std::string kBom = "\xEF\xBB\xBF";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// The names are sorted because directory iteration has no defined order, and the callers compare
// against a fixed list.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class ExportFileTest : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so no test sees names left by another.
  qv::testing::TempFolder folder{"qv-export-file-"};
};

TEST_F(ExportFileTest, OtherFilesNamedLikeATemporaryAreLeftAlone) {
  const fs::path destination = folder / "informe.csv";
  write_file(folder / "informe.csv.part", "someone else's file");
  write_file(folder / "target.txt", "the link's target");
  fs::create_symlink(folder / "target.txt", folder / "other.csv.part");

  // The first round commits and the second does not. The uncommitted file is destroyed at the end
  // of the loop body, and the checks after the loop then show that it removed its temporary and
  // left the committed destination as it was.
  for (const bool commit : {true, false}) {
    auto file = ExportFile::create(destination);
    ASSERT_TRUE(file.has_value());
    // The temporary sits in the destination's own folder, so one left behind would show up in the
    // listing at the end of the test.
    EXPECT_EQ(file->temporary_path().parent_path(), folder.path());
    ASSERT_TRUE(file->write_chunk(kBom + "a,b\n").has_value());
    if (commit) {
      ASSERT_TRUE(file->commit().has_value());
    }
  }
  EXPECT_EQ(read_file(destination), kBom + "a,b\n");
  EXPECT_EQ(read_file(folder / "informe.csv.part"), "someone else's file");
  EXPECT_EQ(read_file(folder / "target.txt"), "the link's target");
  // This looks at the link itself without following it, so a link replaced by a regular file would
  // fail here; the check before it covers a write that went through the link.
  EXPECT_TRUE(fs::is_symlink(folder / "other.csv.part"));
  EXPECT_EQ(names_in(folder.path()),
            (std::vector<std::string>{"informe.csv", "informe.csv.part", "other.csv.part", "target.txt"}));
}

TEST_F(ExportFileTest, ALongDestinationNameStillGetsATemporaryFile) {
  // 251 letters plus the 4 of ".csv" make 255, so a temporary named by adding a suffix to the
  // destination name would be too long to create.
  const fs::path destination = folder / (std::string(251, 'n') + ".csv");  // 255 bytes, the name limit
  auto file = ExportFile::create(destination);
  ASSERT_TRUE(file.has_value()) << file.error().text;
  ASSERT_TRUE(file->write_chunk(kBom).has_value());
  ASSERT_TRUE(file->commit().has_value());
  EXPECT_EQ(read_file(destination), kBom);
}

TEST_F(ExportFileTest, ByteOrderMarkIsCheckedOverChunks) {
  struct Case {
    std::vector<std::string> chunks;
    bool saved;
  };
  // The mark may be split anywhere, even around an empty chunk. Content that is empty, ends inside
  // the mark or differs only in its third byte is refused at commit, while every write_chunk still
  // succeeds.
  const std::vector<Case> cases = {
      {{kBom}, true},
      {{"\xEF", "", "\xBB\xBF", "x"}, true},
      {{"\xEF\xBB", "\xBFx,y"}, true},
      {{}, false},
      {{"\xEF\xBB"}, false},
      {{"a,b\n"}, false},
      {{"\xEF\xBB\xBE"}, false},
  };
  const fs::path destination = folder / "out.csv";
  for (const Case& c : cases) {
    // The older content is put back for each case, so a refused commit can be told from one that
    // emptied or replaced the destination.
    write_file(destination, "older");
    // Declared outside the inner block because it is compared after the file object is gone. The
    // block ends the object's life first, so the folder listing also covers what its destructor
    // cleans up.
    std::string all;
    {
      auto file = ExportFile::create(destination);
      ASSERT_TRUE(file.has_value());
      for (const std::string& chunk : c.chunks) {
        ASSERT_TRUE(file->write_chunk(chunk).has_value());
        all += chunk;
      }
      // The count runs over all chunks, mark included: the second case gives 1 + 0 + 2 + 1 = 4.
      EXPECT_EQ(file->bytes(), all.size());
      auto committed = file->commit();
      ASSERT_EQ(committed.has_value(), c.saved) << all;
      if (!c.saved) {
        EXPECT_EQ(committed.error().kind, ExportFileError::Kind::InvalidData);
      }
    }
    EXPECT_EQ(read_file(destination), c.saved ? all : "older");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"out.csv"});
  }
}

TEST_F(ExportFileTest, FailuresToCreate) {
  write_file(folder / "plain", "x");
  // In turn: a parent that is a regular file, a parent that does not exist, and a path that ends
  // in a separator and so has an empty file name. All three fail at creation, before any write.
  for (const fs::path& destination :
       {folder / "plain" / "out.csv", folder / "missing" / "out.csv", folder.path() / ""}) {
    auto file = ExportFile::create(destination);
    ASSERT_FALSE(file.has_value()) << destination;
    EXPECT_EQ(file.error().kind, ExportFileError::Kind::Io);
  }
  EXPECT_EQ(ExportFile::create(folder.path() / "").error().text, "destino sin nombre");
  // The missing parent folder is not created on the way to the failure.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"plain"});
}

}  // namespace
}  // namespace export_file_test
}  // namespace qv::app::metrics
