// components/i18n/tools/build_catalog.cpp - checks the catalogue's sources and writes the data file.
//
// Usage: build_catalog <locales folder> <output .cpp>. Every problem found is printed to standard
// error and the build fails (exit status 1); the output is written only when the sources are sound.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "source_check.hpp"

namespace {

int fail(const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) std::fprintf(stderr, "i18n catalogue: %s\n", problem.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: build_catalog <locales folder> <output .cpp>\n");
    return 2;
  }
  try {
    auto sources = qv::i18n::sources::load_sources(argv[1]);
    if (!sources) return fail(sources.error());
    std::vector<std::string> problems = qv::i18n::sources::stray_files(argv[1], *sources);
    for (std::string& problem : qv::i18n::sources::check_sources(*sources)) problems.push_back(std::move(problem));
    if (!problems.empty()) return fail(problems);
    auto source = qv::i18n::sources::generate_source(*sources);
    if (!source) return fail({source.error()});
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *source;
    out.close();
    if (!out) return fail({std::string("cannot write ") + argv[2]});
  } catch (const std::exception& error) {
    return fail({error.what()});
  }
  return 0;
}
