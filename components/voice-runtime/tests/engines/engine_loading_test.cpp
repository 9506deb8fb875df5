// tests/engines/engine_loading_test.cpp - pack readiness, the pack key and the files an engine load checks.
#include "qv/voice_runtime/engines/engine_loading.hpp"

#include <gtest/gtest.h>

#include "../catalog/fixture_catalog.hpp"
#include "../voices/cloned_voice_fixture.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_runtime/catalog/catalog_refresh.hpp"
#include "qv/voice_engine/model_files.hpp"

namespace qv::voice_runtime {
namespace engine_loading_test {
namespace {

using voice_core::Lang;
using voice_core::Quality;

// Takes one pack through three stages on the same folder: no files, the model alone, then both
// files. Each stage builds on the one before, so the blocks can't be reordered.
TEST(EngineLoading, APackIsReadyOnlyWithBothFilesVerifiedAndItsKeyFollowsTheCatalogue) {
  testing::TempFolder root("qv-engines-");
  test::put_file(root / "catalog.json", std::string(test::kFixtureCatalog));
  // The catalogue file must be on disk by now, because load_catalog_cache reads the folder while
  // the store's arguments are being built. The clock is fixed at zero, so the result doesn't
  // depend on the time of the run.
  auto store = std::make_shared<CatalogStore>(root.path(), test::fixture_policy(), "0.1.0",
                                              load_catalog_cache(root.path(), test::fixture_policy(), "0.1.0"),
                                              [] { return std::int64_t{0}; });
  const ModelAccess access{root / "models", store};
  std::filesystem::create_directories(access.models_dir);

  EXPECT_FALSE(pack_ready(access, Lang::Es, Quality::Fast));
  auto missing = engine_spec_for(access, Lang::Es, Quality::Fast);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "falta el modelo es-fast.gguf");

  // The 1000 bytes match the catalogue's size. Their real hash isn't 64 times 'a'; the stamp
  // written next supplies that digest, so readiness here rests on size and stamp, not on hashing
  // the content again.
  test::put_file(access.models_dir / "es-fast.gguf", std::string(1000, 'm'));
  ASSERT_TRUE(voice_engine::write_stamp(access.models_dir / "es-fast.gguf", std::string(64, 'a')));
  EXPECT_FALSE(pack_ready(access, Lang::Es, Quality::Fast));
  missing = engine_spec_for(access, Lang::Es, Quality::Fast);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code(), voice_core::Code::ModelMissing);
  EXPECT_EQ(missing.error().detail(), "es-fast-voices.bin");  // the model is there; the voices file is named

  test::put_file(access.models_dir / "es-fast-voices.bin", std::string(2000, 'v'));
  ASSERT_TRUE(voice_engine::write_stamp(access.models_dir / "es-fast-voices.bin", std::string(64, 'b')));
  EXPECT_TRUE(pack_ready(access, Lang::Es, Quality::Fast));
  const auto files = engine_spec_for(access, Lang::Es, Quality::Fast).value();
  EXPECT_EQ(files.model, access.models_dir / "es-fast.gguf");
  EXPECT_EQ(files.voices, access.models_dir / "es-fast-voices.bin");

  // The key joins the model's digest, the voices file's digest and the catalogue version with
  // colons.
  EXPECT_EQ(pack_status_for_engine(access, Lang::Es, Quality::Fast),
            std::string(64, 'a') + ":" + std::string(64, 'b') + ":2026.11.02+rc-1");
  // The catalogue has no high pack, so the key holds a dash where the digests would be, still
  // followed by the version.
  EXPECT_FALSE(pack_ready(access, Lang::Es, Quality::High));
  EXPECT_EQ(pack_status_for_engine(access, Lang::Es, Quality::High), "-:2026.11.02+rc-1");
}

}  // namespace
}  // namespace engine_loading_test
}  // namespace qv::voice_runtime
