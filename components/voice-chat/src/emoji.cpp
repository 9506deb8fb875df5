// qv/voice_chat/emoji.cpp - curated and CLDR emoji names.
#include "qv/voice_chat/emoji.hpp"

#include "tables.hpp"
#include "unicode.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace qv::voice_chat {
namespace {

using Names = std::array<std::string_view, voice_core::kLangCount>;

struct CuratedGroup {
  // An initializer_list does not own its elements. Here they last as long as the static kGroups,
  // so hand groups on by reference.
  std::initializer_list<char32_t> emoji;
  Names names;
};

// Names stand in lang_index order: Spanish, English, Portuguese, French, German, Italian, Dutch.
// Emoji in one group share a name, so all the hearts listed read as "heart". The array size must
// be changed together with the number of groups.
const std::array<CuratedGroup, 29>& curated_groups() {
  static const std::array<CuratedGroup, 29> kGroups = {{
      {{0x2764, 0x1F493, 0x1F495, 0x1F496, 0x1F497, 0x1F499, 0x1F49A, 0x1F49B, 0x1F49C, 0x1F49E, 0x1F5A4, 0x1F90D,
        0x1F9E1, 0x1FAF6},
       {"corazón", "heart", "coração", "cœur", "Herz", "cuore", "hart"}},
      {{0x1F600, 0x1F601, 0x1F603, 0x1F604, 0x1F60A},
       {"sonrisa", "smile", "sorriso", "sourire", "Lächeln", "sorriso", "glimlach"}},
      {{0x1F602, 0x1F605, 0x1F606, 0x1F923}, {"risa", "laughing", "risada", "rire", "lachen", "risata", "lachen"}},
      {{0x1F62E, 0x1F631, 0x1F92F}, {"guau", "wow", "uau", "waouh", "wow", "wow", "wauw"}},
      {{0x1F44F, 0x1F64C}, {"aplausos", "applause", "aplausos", "bravo", "Applaus", "applausi", "applaus"}},
      {{0x1F60D, 0x1F970}, {"enamorado", "in love", "apaixonado", "amoureux", "verliebt", "innamorato", "verliefd"}},
      {{0x2728}, {"brillos", "sparkles", "brilho", "étincelles", "Glitzer", "scintille", "glitters"}},
      {{0x2B50}, {"estrella", "star", "estrela", "étoile", "Stern", "stella", "ster"}},
      {{0x1F339}, {"rosa", "rose", "rosa", "rose", "Rose", "rosa", "roos"}},
      {{0x1F381}, {"regalo", "gift", "presente", "cadeau", "Geschenk", "regalo", "cadeau"}},
      {{0x1F389}, {"fiesta", "party", "festa", "fête", "Party", "festa", "feest"}},
      {{0x1F3C6}, {"trofeo", "trophy", "troféu", "trophée", "Pokal", "trofeo", "trofee"}},
      {{0x1F440}, {"ojos", "eyes", "olhos", "yeux", "Augen", "occhi", "ogen"}},
      {{0x1F44B}, {"hola", "hi", "oi", "salut", "hallo", "ciao", "hoi"}},
      {{0x1F44D}, {"me gusta", "thumbs up", "joinha", "super", "Daumen hoch", "mi piace", "duim omhoog"}},
      {{0x1F480}, {"calavera", "skull", "caveira", "crâne", "Totenkopf", "teschio", "schedel"}},
      {{0x1F4AA}, {"fuerza", "strong", "força", "force", "stark", "forza", "sterk"}},
      {{0x1F4AF}, {"cien", "hundred", "cem", "cent", "hundert", "cento", "honderd"}},
      {{0x1F525}, {"fuego", "fire", "fogo", "feu", "Feuer", "fuoco", "vuur"}},
      {{0x1F60E}, {"genial", "cool", "maneiro", "cool", "cool", "figo", "cool"}},
      {{0x1F618}, {"beso", "kiss", "beijo", "bisou", "Kuss", "bacio", "kus"}},
      {{0x1F621}, {"enojado", "angry", "bravo", "en colère", "wütend", "arrabbiato", "boos"}},
      {{0x1F622}, {"triste", "sad", "triste", "triste", "traurig", "triste", "verdrietig"}},
      {{0x1F62D}, {"llorando", "crying", "chorando", "en pleurs", "weinend", "piangendo", "huilend"}},
      {{0x1F64F}, {"gracias", "thank you", "obrigado", "merci", "danke", "grazie", "dank je"}},
      {{0x1F914}, {"pensando", "thinking", "pensando", "réfléchit", "nachdenklich", "pensieroso", "nadenkend"}},
      {{0x1F921}, {"payaso", "clown", "palhaço", "clown", "Clown", "pagliaccio", "clown"}},
      {{0x1F929}, {"increíble", "amazing", "incrível", "incroyable", "toll", "fantastico", "geweldig"}},
      {{0x1F97A}, {"por favor", "please", "por favor", "s'il te plaît", "bitte", "per favore", "alsjeblieft"}},
  }};
  return kGroups;
}

// Knows single code points only; sequences go to the general table. The pointer leads into the
// static table and stays valid.
const Names* curated(char32_t c) {
  for (const auto& group : curated_groups()) {
    if (std::find(group.emoji.begin(), group.emoji.end(), c) != group.emoji.end()) return &group.names;
  }
  return nullptr;
}

// The views point into the embedded documents, so the text of those must outlive the table.
struct GeneralRow {
  std::string_view emoji;
  Names names;
};

// Rows of all embedded documents, sorted by the emoji's bytes.
const std::vector<GeneralRow>& general_table() {
  static std::once_flag once;
  static std::vector<GeneralRow> rows;
  // Built on first use. call_once makes other threads wait until the rows are complete, and
  // afterwards they are only read.
  std::call_once(once, [] {
    for (const std::string_view document : tables::emoji_documents()) {
      std::size_t start = 0;
      while (start < document.size()) {
        std::size_t end = document.find('\n', start);
        // Lets a last line without a line break count as well.
        if (end == std::string_view::npos) end = document.size();
        const std::string_view line = document.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        // One field for the emoji and one for each of the seven languages, separated by tabs.
        std::array<std::string_view, 8> fields{};
        std::size_t count = 0;
        std::size_t field_start = 0;
        while (count < fields.size()) {
          const std::size_t tab = line.find('\t', field_start);
          fields[count++] = line.substr(field_start, tab == std::string_view::npos ? std::string_view::npos : tab - field_start);
          if (tab == std::string_view::npos) break;
          field_start = tab + 1;
        }
        // A line with fewer than eight fields is skipped. Fields after the eighth are ignored, as
        // the loop stops there.
        if (count != fields.size()) continue;
        GeneralRow row{fields[0], {}};
        std::copy(fields.begin() + 1, fields.end(), row.names.begin());
        rows.push_back(row);
      }
    }
    // The stable sort keeps rows with the same emoji in reading order, and the lookup returns the
    // first of them, so the earlier row wins. The order must match the comparison in emoji_name.
    std::stable_sort(rows.begin(), rows.end(), [](const GeneralRow& a, const GeneralRow& b) { return a.emoji < b.emoji; });
  });
  return rows;
}

}  // namespace

// Works on ranges and is wider than the set of emoji with names: it also takes arrows, other
// symbols, joiners and variation selectors. A match therefore does not mean that emoji_name finds
// something.
bool is_emoji_char(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2B00 && c <= 0x2BFF) ||
         (c >= 0x1F000 && c <= 0x1FAFF) || c == 0x200D || c == 0x20E3 || (c >= 0x2190 && c <= 0x21FF) ||
         (c >= 0x25A0 && c <= 0x27BF) || (c >= 0xE0020 && c <= 0xE007F);
}

// The curated names go first and override the general table, but only when the whole string is a
// single code point. Other strings must match a row byte for byte, so pass the form that the
// document uses. The result is a view into static or embedded data and needs no copy.
std::optional<std::string_view> emoji_name(std::string_view emoji, voice_core::Lang lang) {
  if (emoji.empty()) return std::nullopt;
  const std::size_t index = voice_core::lang_index(lang);
  const auto first = uni::decode(emoji, 0);
  if (first.size == emoji.size()) {
    if (const Names* names = curated(first.cp)) return (*names)[index];
  }
  const auto& rows = general_table();
  const auto it = std::lower_bound(rows.begin(), rows.end(), emoji,
                                   [](const GeneralRow& row, std::string_view key) { return row.emoji < key; });
  // lower_bound gives the nearest row at or after the key, so an unknown emoji lands on another
  // row or on end and must be turned down here.
  if (it == rows.end() || it->emoji != emoji) return std::nullopt;
  return it->names[index];
}

}  // namespace qv::voice_chat
