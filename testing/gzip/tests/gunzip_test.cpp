// Tests of the in-process gunzip over members made by the system's gzip: whole, cut short and
// inflating past the limit.
#include "qv/testing/gunzip.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "qv/testing/temp_folder.hpp"

namespace qv::testing {
namespace gunzip_test {
namespace {

// `text` compressed by the system's gzip.
std::string gzip_by_tool(const TempFolder& folder, const std::string& text) {
  std::ofstream(folder / "plain", std::ios::binary) << text;
  const std::string command = "gzip -c '" + (folder / "plain").string() + "' > '" + (folder / "plain.gz").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(folder / "plain.gz", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Gunzip, InflatesAWholeMemberAndRefusesACutOneOrOnePastTheLimit) {
  const TempFolder folder("qv-gunzip-test-");
  const std::string text(200000, 'q');
  const std::string gz = gzip_by_tool(folder, text);
  EXPECT_EQ(gunzip(gz), text);
  EXPECT_EQ(gunzip(gz, text.size()), text) << "exactly at the limit";
  EXPECT_EQ(gunzip(gz, text.size() - 1), std::nullopt);
  EXPECT_EQ(gunzip(std::string_view(gz).substr(0, gz.size() - 4)), std::nullopt) << "no whole trailer";
  EXPECT_EQ(gunzip(text), std::nullopt) << "not gzip";
}

}  // namespace
}  // namespace gunzip_test
}  // namespace qv::testing
