// voice_core/src/deployment_data.cpp - the deployment's hosts, repositories, pins and credits.
//
// PLACEHOLDER VALUES. Replace them with those of the published files: the hub's host names, the
// repositories and their pinned revisions, each file's SHA-256 and exact size, the credit lines,
// the voices' credits and the names of voice rows 16, 17, 20, 21 and 22. Until then a built-in
// download ends with a digest mismatch.
#include "qv/voice_core/deployment.hpp"

namespace qv::voice_core {
namespace {

// Gives the rest of the program one read-only record of where its model files come from and what
// to check them against. The tables are fixed at compile time; kDeployment ties them together with
// the host names, the repositories and the voice names, and deployment() is the way to reach them
// from outside. Nothing here changes at run time, so there is no state to guard. The constants and
// tables must stay above kDeployment, whose constant initialiser uses them. All rows of kFiles
// share this digest constant, so a file's own digest belongs in its row.
constexpr std::string_view kUnpublished = "0000000000000000000000000000000000000000000000000000000000000000";
// Shared by the four repository entries of kDeployment: an edit here moves all four at once, while
// a revision for one repository goes into that entry.
constexpr std::string_view kUnpinned = "0000000000000000000000000000000000000000";

// Each row is name, digest, size. Rows of different languages carry equal sizes (138500000 for the
// seven short Q8_0 files), so only the name tells them apart. Names cannot be built from the
// language word alone: the English ones have an extra suffix, and the _24l models have no Q4_K_M
// row. The sizes add up to 10510900000, more than 32 bits hold, so a total over the table needs a
// 64-bit counter.
constexpr FilePin kFiles[] = {
    {"qvtts-spanish-Q8_0.gguf", kUnpublished, 138500000},
    {"qvtts-spanish-Q4_K_M.gguf", kUnpublished, 91400000},
    {"qvtts-spanish_24l-Q8_0.gguf", kUnpublished, 379500000},
    {"qvtts-spanish-voices.gguf", kUnpublished, 170200000},
    {"qvtts-spanish_24l-voices.gguf", kUnpublished, 680900000},
    {"qvtts-english_2026-09-Q8_0.gguf", kUnpublished, 138500000},
    {"qvtts-english_2026-09-Q4_K_M.gguf", kUnpublished, 91400000},
    {"qvtts-english_2026-09_24l-Q8_0.gguf", kUnpublished, 379500000},
    {"qvtts-english_2026-09-voices.gguf", kUnpublished, 170200000},
    {"qvtts-english_2026-09_24l-voices.gguf", kUnpublished, 680900000},
    {"qvtts-portuguese-Q8_0.gguf", kUnpublished, 138500000},
    {"qvtts-portuguese-Q4_K_M.gguf", kUnpublished, 91400000},
    {"qvtts-portuguese_24l-Q8_0.gguf", kUnpublished, 379500000},
    {"qvtts-portuguese-voices.gguf", kUnpublished, 170200000},
    {"qvtts-portuguese_24l-voices.gguf", kUnpublished, 680900000},
    {"qvtts-french-Q8_0.gguf", kUnpublished, 138500000},
    {"qvtts-french-Q4_K_M.gguf", kUnpublished, 91400000},
    {"qvtts-french_24l-Q8_0.gguf", kUnpublished, 379500000},
    {"qvtts-french-voices.gguf", kUnpublished, 170200000},
    {"qvtts-french_24l-voices.gguf", kUnpublished, 680900000},
    {"qvtts-german-Q8_0.gguf", kUnpublished, 138500000},
    {"qvtts-german-Q4_K_M.gguf", kUnpublished, 91400000},
    {"qvtts-german_24l-Q8_0.gguf", kUnpublished, 379500000},
    {"qvtts-german-voices.gguf", kUnpublished, 170200000},
    {"qvtts-german_24l-voices.gguf", kUnpublished, 680900000},
    {"qvtts-italian-Q8_0.gguf", kUnpublished, 138500000},
    {"qvtts-italian-Q4_K_M.gguf", kUnpublished, 91400000},
    {"qvtts-italian_24l-Q8_0.gguf", kUnpublished, 379500000},
    {"qvtts-italian-voices.gguf", kUnpublished, 170200000},
    {"qvtts-italian_24l-voices.gguf", kUnpublished, 680900000},
    {"qvtts-dutch-Q8_0.gguf", kUnpublished, 138500000},
    {"qvtts-dutch-Q4_K_M.gguf", kUnpublished, 91400000},
    {"qvtts-dutch_24l-Q8_0.gguf", kUnpublished, 379500000},
    {"qvtts-dutch-voices.gguf", kUnpublished, 170200000},
    {"qvtts-dutch_24l-voices.gguf", kUnpublished, 680900000},
    {"ggml-small-q5_1.bin", kUnpublished, 190100000},
    {"ggml-base-q5_1.bin", kUnpublished, 59700000},
    {"DeepFilterNet3_onnx.tar.gz", kUnpublished, 8000000},
    {"3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx", kUnpublished, 29600000},
};

// A row holds a credit text and a link but no voice id, so only its position can tie it to a
// voice. Inserting or removing a row in the middle shifts the credits of the voices after it.
constexpr VoiceCredit kVoiceCredits[] = {
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
    {"placeholder: credit of this voice", "https://voices.example.org/"},
};

// The values are matched by position. The three hosts are plain strings side by side, so swapping
// two still compiles. The five voice names stand for rows 16, 17, 20, 21 and 22, which are not
// consecutive: index 2 is voice_20, not voice_18.
constexpr Deployment kDeployment{
    "hub.example.org",
    "hubcdn.example.org",
    "cdn.example.org",
    {"quorvane/qvtts-models", kUnpinned, "placeholder: speech model authors, GGUF conversion, engine licence"},
    {"quorvane/asr-models", kUnpinned, "placeholder: speech-recognition model authors"},
    {"quorvane/denoise-dfn3", kUnpinned, "placeholder: denoiser authors"},
    {"quorvane/speaker-campplus", kUnpinned, "placeholder: speaker-embedding model authors"},
    kFiles,
    {"voice_16", "voice_17", "voice_20", "voice_21", "voice_22"},
    kVoiceCredits,
};

}  // namespace

// Returns a reference to a constant that lives as long as the program, so callers may keep it. It
// is initialised at compile time and can be read even from another file's static initialisers.
const Deployment& deployment() { return kDeployment; }

}  // namespace qv::voice_core
