// qv/voice_chat/abbreviations.cpp - chat abbreviations per reader language.
#include "qv/voice_chat/speak.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace qv::voice_chat {
namespace {

using Abbrev = std::pair<std::string_view, std::string_view>;

// Each table sorted by key bytes for binary search.
constexpr Abbrev kEs[] = {
    {"bn", "bien"}, {"d", "de"}, {"dnd", "donde"}, {"gg", "buena partida"}, {"grax", "gracias"}, {"k", "que"},
    {"msj", "mensaje"}, {"npi", "ni idea"}, {"ntp", "no te preocupes"}, {"plis", "por favor"}, {"pls", "por favor"},
    {"porq", "porque"}, {"pq", "porque"}, {"q", "que"}, {"sld", "saludos"}, {"slds", "saludos"}, {"tb", "también"},
    {"tbn", "también"}, {"tmb", "también"}, {"tqm", "te quiero mucho"}, {"vdd", "verdad"}, {"x", "por"},
    {"xd", "jaja"}, {"xfa", "por favor"}, {"xq", "porque"}};
// Digits sort before letters, so "b4" comes before "brb", and a key comes before longer keys that
// begin with it, as "r" comes before "rn". An entry put out of order gives no compile error; the
// search just stops finding it or its neighbours.
constexpr Abbrev kEn[] = {
    {"b4", "before"}, {"brb", "be right back"}, {"btw", "by the way"}, {"gg", "good game"}, {"gr8", "great"},
    {"idk", "I don't know"}, {"imo", "in my opinion"}, {"np", "no problem"}, {"omg", "oh my god"},
    {"pls", "please"}, {"plz", "please"}, {"r", "are"}, {"rn", "right now"}, {"tbh", "to be honest"},
    {"thx", "thanks"}, {"ty", "thank you"}, {"u", "you"}, {"ur", "your"}, {"xd", "haha"}};
// "ñ" belongs at the end: its UTF-8 form starts with a byte above the ASCII range, and string_view
// compares char as unsigned, so it sorts after "xd".
constexpr Abbrev kPt[] = {
    {"blz", "beleza"}, {"flw", "falou"}, {"gg", "boa partida"}, {"hj", "hoje"}, {"kd", "cadê"}, {"msm", "mesmo"},
    {"mt", "muito"}, {"mto", "muito"}, {"n", "não"}, {"obg", "obrigado"}, {"obgd", "obrigado"},
    {"pfv", "por favor"}, {"pfvr", "por favor"}, {"pq", "porque"}, {"q", "que"}, {"sdds", "saudades"},
    {"tb", "também"}, {"tbm", "também"}, {"td", "tudo"}, {"tds", "todos"}, {"tmj", "tamo junto"}, {"vc", "você"},
    {"vcs", "vocês"}, {"vlw", "valeu"}, {"xd", "haha"}, {"ñ", "não"}};
constexpr Abbrev kFr[] = {
    {"auj", "aujourd'hui"}, {"bcp", "beaucoup"}, {"bjr", "bonjour"}, {"bsr", "bonsoir"}, {"cc", "coucou"},
    {"dsl", "désolé"}, {"gg", "bien joué"}, {"jsp", "je sais pas"}, {"jtm", "je t'aime"}, {"mdr", "mort de rire"},
    {"mrc", "merci"}, {"pk", "pourquoi"}, {"pq", "pourquoi"}, {"ptdr", "pété de rire"}, {"qd", "quand"},
    {"slt", "salut"}, {"stp", "s'il te plaît"}, {"svp", "s'il vous plaît"}, {"tkt", "t'inquiète"}, {"tt", "tout"},
    {"xd", "haha"}};
constexpr Abbrev kDe[] = {
    {"bb", "bis bald"}, {"bzw", "beziehungsweise"}, {"gg", "gut gespielt"}, {"gn", "gute Nacht"},
    {"hdl", "hab dich lieb"}, {"iwie", "irgendwie"}, {"ka", "keine Ahnung"}, {"kp", "kein Plan"},
    {"lg", "liebe Grüße"}, {"mfg", "mit freundlichen Grüßen"}, {"sry", "sorry"}, {"thx", "danke"},
    {"usw", "und so weiter"}, {"vllt", "vielleicht"}, {"vlt", "vielleicht"}, {"wmd", "was machst du"},
    {"xd", "haha"}};
constexpr Abbrev kIt[] = {
    {"cm", "come"}, {"cmq", "comunque"}, {"dv", "dove"}, {"gg", "bravo"}, {"grz", "grazie"}, {"ke", "che"},
    {"nn", "non"}, {"qlc", "qualcosa"}, {"raga", "ragazzi"}, {"sn", "sono"}, {"tvb", "ti voglio bene"},
    {"tvtb", "ti voglio tanto bene"}, {"x", "per"}, {"xche", "perché"}, {"xd", "ahah"}, {"xké", "perché"}};
constexpr Abbrev kNl[] = {
    {"egt", "echt"}, {"ff", "even"}, {"gg", "goed gespeeld"}, {"gwn", "gewoon"}, {"hvj", "hou van je"},
    {"idd", "inderdaad"}, {"mss", "misschien"}, {"nie", "niet"}, {"thx", "bedankt"}, {"vnv", "vanavond"},
    {"w8", "wacht"}, {"wss", "waarschijnlijk"}, {"xd", "haha"}};

// The position of a table here must equal lang_index of its language, since lookup_abbrev indexes
// with that value alone. Swapping two entries still compiles and gives readers another language's
// expansions. A missing entry would leave an empty span, for which lookups find nothing.
constexpr std::array<std::span<const Abbrev>, voice_core::kLangCount> kTables = {kEs, kEn, kPt, kFr, kDe, kIt, kNl};

}  // namespace

// The word must already be lower case, because keys are compared byte for byte: "PQ" finds
// nothing. The same key can expand differently per language: "pq" gives "porque" in the Spanish
// table and "pourquoi" in the French one. The returned view points at a string literal, so it
// stays valid for the whole program.
std::optional<std::string_view> lookup_abbrev(std::string_view lower_word, voice_core::Lang lang) {
  const auto table = kTables[voice_core::lang_index(lang)];
  const auto it = std::lower_bound(table.begin(), table.end(), lower_word,
                                   [](const Abbrev& a, std::string_view key) { return a.first < key; });
  // The search gives the first key not less than the word, which need not be equal to it. In kEs,
  // "pz" lands on "q" and has to be turned down here, and a word past the last key lands on end,
  // which must not be dereferenced.
  if (it == table.end() || it->first != lower_word) return std::nullopt;
  return it->second;
}

}  // namespace qv::voice_chat
