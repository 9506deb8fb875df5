// tests/catalog/fixture_catalog.hpp - a small valid catalogue and the rules it passes.
#pragma once

#include "qv/voice_runtime/catalog/validation.hpp"

#include <string_view>

namespace qv::voice_runtime::test {

// One language (es, fast), its two model files, one speech-recognition file, two voices; in the
// written form of "catalog.json".
inline constexpr std::string_view kFixtureCatalog = R"({
  "schema": 1,
  "catalog_version": "2026.11.02+rc-1",
  "languages": [
    {
      "code": "es",
      "name": "Español",
      "enabled": true,
      "packs": [
        {
          "quality": "fast",
          "model": "es.fast.model",
          "voices": "es.fast.voices"
        }
      ]
    }
  ],
  "models": [
    {
      "id": "es.fast.model",
      "file": "es-fast.gguf",
      "url": "https://cdn.example.org/m/es-fast.gguf",
      "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "size": 1000,
      "license": "apache-2.0",
      "attribution": "Ejemplo",
      "kind": "tts_model",
      "lang": "es"
    },
    {
      "id": "es.fast.voices",
      "file": "es-fast-voices.bin",
      "url": "https://cdn.example.org/m/es-fast-voices.bin",
      "sha256": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
      "size": 2000,
      "license": "apache-2.0",
      "attribution": "Ejemplo",
      "kind": "tts_voices",
      "lang": "es"
    }
  ],
  "voices": [
    {
      "id": "builtin:es:ana",
      "lang": "es",
      "gender": "female",
      "pack_voice": "ana",
      "native": true,
      "license": "cc0",
      "attribution": "Ana",
      "source_url": "https://example.org/ana",
      "default": true
    },
    {
      "id": "builtin:es:luis",
      "lang": "es",
      "gender": "male",
      "pack_voice": "luis",
      "native": false,
      "license": "cc_by_4_0",
      "attribution": "Luis",
      "default": false
    }
  ],
  "asr": [
    {
      "id": "asr.base",
      "file": "asr-base.bin",
      "url": "https://cdn.example.org/m/asr-base.bin",
      "sha256": "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
      "size": 3000,
      "license": "mit",
      "attribution": "Ejemplo",
      "model": "base",
      "default": true
    }
  ]
})";

// Takes the project's default rules and replaces just the parts about where files may be
// downloaded from, so the other checks on kFixtureCatalog stay those of default_catalog_policy().
inline voice_core::CatalogPolicy fixture_policy() {
  voice_core::CatalogPolicy policy = voice_core::default_catalog_policy();
  // The assignment replaces the default hosts instead of adding to them. The two model files and
  // the speech-recognition file share this one host; a fixture file placed on another host would
  // need that host listed here too.
  policy.allowed_hosts = {"cdn.example.org"};
  // Both repository lists are emptied, so no default entry about a repository reaches a test. The
  // fixture's own download URLs name plain files on the host above.
  policy.allowed_repositories.clear();
  policy.pinned_repositories.clear();
  // Returned by value, so each caller has its own copy to change. The engine loading test calls
  // this twice and relies on getting equal rules for the cache load and for the store.
  return policy;
}

}  // namespace qv::voice_runtime::test
