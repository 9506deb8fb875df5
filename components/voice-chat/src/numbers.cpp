// qv/voice_chat/numbers.cpp - number words per language.
#include "qv/voice_chat/numbers.hpp"

#include <array>

namespace qv::voice_chat {
namespace {

using voice_core::Lang;
using Words20 = std::array<std::string_view, 20>;
using Tens = std::array<std::string_view, 10>;  // index = tens digit; 0 and 1 unused

// Turns unsigned integers into spoken words in seven languages and appends them to the caller's
// string. number_words deals with zero and oversized values first, then hands the rest to one
// builder per language, which splits the value into groups of three digits and assembles them from
// word tables. The builders give an empty string for zero, so callers test a group before joining
// it. read_digits is the fallback for oversized values and itself calls number_words for each
// digit.
constexpr std::uint64_t kThousand = 1000;
constexpr std::uint64_t kMillion = 1'000'000;
constexpr std::uint64_t kBillion = 1'000'000'000;
// Twelve digits keep the highest group at 999 or less, so n / 100 stays within the ten-entry
// hundreds tables.
constexpr std::uint64_t kLargest = 999'999'999'999;

// Adds a space only when the output has text that doesn't already end in one. An empty word would
// still add that space, which is why callers skip zero groups.
void join(std::string& out, std::string_view word) {
  if (!out.empty() && out.back() != ' ') out += ' ';
  out += word;
}

// ---- Spanish ----
constexpr std::array<std::string_view, 30> kEsSmall = {
    "cero",       "uno",        "dos",          "tres",        "cuatro",      "cinco",
    "seis",       "siete",      "ocho",         "nueve",       "diez",        "once",
    "doce",       "trece",      "catorce",      "quince",      "dieciséis",   "diecisiete",
    "dieciocho",  "diecinueve", "veinte",       "veintiuno",   "veintidós",   "veintitrés",
    "veinticuatro", "veinticinco", "veintiséis", "veintisiete", "veintiocho", "veintinueve"};
constexpr Tens kEsTens = {"", "", "veinte", "treinta", "cuarenta", "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
constexpr std::array<std::string_view, 10> kEsHundreds = {"",           "ciento",      "doscientos", "trescientos",
                                                          "cuatrocientos", "quinientos", "seiscientos", "setecientos",
                                                          "ochocientos", "novecientos"};

// `apocope` selects the short form of one used before "mil" or "millones": 31 gives "treinta y un"
// with it and "treinta y uno" without.
std::string es_below_thousand(std::uint64_t n, bool apocope) {
  // Only an exact hundred is "cien"; 101 takes "ciento" from the table and becomes "ciento uno".
  if (n == 100) return "cien";
  std::string out;
  if (n >= 100) out = kEsHundreds[n / 100];
  const std::uint64_t r = n % 100;
  if (r == 0) return out;
  // Values up to 29 are single words in kEsSmall; from 30 on, tens and unit are joined with "y".
  if (r >= 30) {
    join(out, kEsTens[r / 10]);
    if (r % 10 != 0) {
      join(out, "y");
      join(out, r % 10 == 1 ? (apocope ? "un" : "uno") : kEsSmall[r % 10]);
    }
  } else if (r == 1) {
    join(out, apocope ? "un" : "uno");
  } else if (r == 21 && apocope) {
    join(out, "veintiún");
  } else {
    join(out, kEsSmall[r]);
  }
  return out;
}

std::string es_below_million(std::uint64_t n, bool apocope) {
  std::string out;
  const std::uint64_t t = n / kThousand;
  // One thousand is plain "mil", without a leading "un".
  if (t == 1) out = "mil";
  if (t > 1) {
    // Always shortened because "mil" follows: 21000 becomes "veintiún mil". The caller's flag
    // applies only to the last three digits.
    out = es_below_thousand(t, true);
    join(out, "mil");
  }
  if (n % kThousand != 0) join(out, es_below_thousand(n % kThousand, apocope));
  return out;
}

std::string es_words(std::uint64_t v) {
  if (v < kMillion) return es_below_million(v, false);
  std::string out;
  // Thousands of millions stay in this count, so it can reach 999999: 2500000000 gives 2500 and
  // reads "dos mil quinientos millones".
  const std::uint64_t m = v / kMillion;
  if (m == 1) {
    out = "un millón";
  } else {
    out = es_below_million(m, true);
    join(out, "millones");
  }
  if (v % kMillion != 0) join(out, es_below_million(v % kMillion, false));
  return out;
}

// ---- English ----
constexpr Words20 kEnSmall = {"zero",    "one",     "two",       "three",    "four",     "five",    "six",
                              "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
                              "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen"};
constexpr Tens kEnTens = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// No "and" is inserted, and tens are hyphenated to units: 342 becomes "three hundred forty-two".
std::string en_below_thousand(std::uint64_t n) {
  std::string out;
  if (n >= 100) {
    out = kEnSmall[n / 100];
    join(out, "hundred");
  }
  const std::uint64_t r = n % 100;
  if (r == 0) return out;
  if (r < 20) {
    join(out, kEnSmall[r]);
  } else {
    join(out, kEnTens[r / 10]);
    if (r % 10 != 0) {
      out += '-';
      out += kEnSmall[r % 10];
    }
  }
  return out;
}

std::string en_words(std::uint64_t v) {
  std::string out;
  // The scales must run from largest to smallest, since each step leaves only the remainder for
  // the next: 1002003 becomes "one million two thousand three".
  for (const auto& [scale, word] : {std::pair{kBillion, "billion"}, std::pair{kMillion, "million"},
                                    std::pair{kThousand, "thousand"}}) {
    if (v >= scale) {
      join(out, en_below_thousand(v / scale));
      join(out, word);
      v %= scale;
    }
  }
  if (v != 0) join(out, en_below_thousand(v));
  return out;
}

// ---- Portuguese ----
constexpr Words20 kPtSmall = {"zero",     "um",     "dois",      "três",      "quatro",  "cinco",   "seis",
                              "sete",     "oito",   "nove",      "dez",       "onze",    "doze",    "treze",
                              "catorze",  "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
constexpr Tens kPtTens = {"", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
constexpr std::array<std::string_view, 10> kPtHundreds = {"",           "cento",      "duzentos",   "trezentos",
                                                          "quatrocentos", "quinhentos", "seiscentos", "setecentos",
                                                          "oitocentos", "novecentos"};

// Hundreds, tens and units are linked with "e": 123 becomes "cento e vinte e três". An exact
// hundred is "cem".
std::string pt_below_thousand(std::uint64_t n) {
  if (n == 100) return "cem";
  std::string out;
  const std::uint64_t r = n % 100;
  if (n >= 100) {
    out = kPtHundreds[n / 100];
    if (r != 0) join(out, "e");
  }
  if (r == 0) return out;
  if (r < 20) {
    join(out, kPtSmall[r]);
  } else {
    join(out, kPtTens[r / 10]);
    if (r % 10 != 0) {
      join(out, "e");
      join(out, kPtSmall[r % 10]);
    }
  }
  return out;
}

std::string pt_words(std::uint64_t v) {
  const std::array<std::uint64_t, 4> groups = {v / kBillion, v / kMillion % 1000, v / kThousand % 1000, v % 1000};
  // Finds the lowest group that isn't zero, since only that one may be introduced with "e".
  std::size_t last = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i] != 0) last = i;
  }
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::uint64_t g = groups[i];
    if (g == 0) continue;
    // The last group takes "e" when it is below 100 or a whole hundred: 1200 is "mil e duzentos",
    // but 1234 is "mil duzentos e trinta e quatro". The test on `out` keeps a lone group from
    // starting with "e".
    if (i == last && !out.empty() && (g < 100 || g % 100 == 0)) join(out, "e");
    switch (i) {
      case 0:
        join(out, g == 1 ? "um bilhão" : pt_below_thousand(g) + " bilhões");
        break;
      case 1:
        join(out, g == 1 ? "um milhão" : pt_below_thousand(g) + " milhões");
        break;
      case 2:
        join(out, g == 1 ? "mil" : pt_below_thousand(g) + " mil");
        break;
      default:
        join(out, pt_below_thousand(g));
    }
  }
  return out;
}

// ---- French ----
constexpr Words20 kFrSmall = {"zéro",     "un",     "deux",     "trois",     "quatre",    "cinq",     "six",
                              "sept",     "huit",   "neuf",     "dix",       "onze",      "douze",    "treize",
                              "quatorze", "quinze", "seize",    "dix-sept",  "dix-huit",  "dix-neuf"};
// The entries for 70, 80 and 90 stay blank because fr_rest builds those ranges on 60 and 80 and
// never reads them here.
constexpr Tens kFrTens = {"", "", "vingt", "trente", "quarante", "cinquante", "soixante", "", "", ""};

// Expects r below 100. `plural` matters only for exactly 80, which keeps its final s unless
// "mille" follows.
std::string fr_rest(std::uint64_t r, bool plural) {
  if (r < 20) return std::string(kFrSmall[r]);
  if (r < 70) {
    std::string out(kFrTens[r / 10]);
    if (r % 10 == 1) {
      out += " et un";
    } else if (r % 10 != 0) {
      out += '-';
      out += kFrSmall[r % 10];
    }
    return out;
  }
  // Seventy to 79 count on from sixty with ten to nineteen: 75 looks up entry 15 and gives
  // "soixante-quinze". Only 71 takes "et".
  if (r < 80) return r == 71 ? "soixante et onze" : "soixante-" + std::string(kFrSmall[r - 60]);
  if (r == 80) return plural ? "quatre-vingts" : "quatre-vingt";
  if (r < 90) return "quatre-vingt-" + std::string(kFrSmall[r - 80]);
  // The nineties count on from eighty, so 91 looks up entry 11 and gives "quatre-vingt-onze".
  return "quatre-vingt-" + std::string(kFrSmall[r - 80]);
}

std::string fr_below_thousand(std::uint64_t n, bool plural) {
  std::string out;
  const std::uint64_t h = n / 100;
  const std::uint64_t r = n % 100;
  if (h == 1) out = "cent";
  if (h >= 2) {
    out = kFrSmall[h];
    // "cents" needs a multiple that ends the number: 200 is "deux cents", 201 is "deux cent un".
    join(out, r == 0 && plural ? "cents" : "cent");
  }
  if (r != 0) join(out, fr_rest(r, plural));
  return out;
}

std::string fr_words(std::uint64_t v) {
  std::string out;
  const std::uint64_t milliards = v / kBillion;
  const std::uint64_t millions = v / kMillion % 1000;
  const std::uint64_t thousands = v / kThousand % 1000;
  const std::uint64_t rest = v % 1000;
  if (milliards != 0) join(out, milliards == 1 ? "un milliard" : fr_below_thousand(milliards, true) + " milliards");
  if (millions != 0) join(out, millions == 1 ? "un million" : fr_below_thousand(millions, true) + " millions");
  // Passing false drops the plural s before "mille": 80000 is "quatre-vingt mille", while 80
  // million keeps it in "quatre-vingts millions".
  if (thousands != 0) join(out, thousands == 1 ? "mille" : fr_below_thousand(thousands, false) + " mille");
  if (rest != 0) join(out, fr_below_thousand(rest, true));
  return out;
}

// ---- German ----
constexpr Words20 kDeSmall = {"null",     "eins",     "zwei",     "drei",     "vier",     "fünf",     "sechs",
                              "sieben",   "acht",     "neun",     "zehn",     "elf",      "zwölf",    "dreizehn",
                              "vierzehn", "fünfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
constexpr Tens kDeTens = {"", "", "zwanzig", "dreißig", "vierzig", "fünfzig", "sechzig", "siebzig", "achtzig", "neunzig"};

// The form of one used inside compounds, as in "einundzwanzig"; a closing "eins" is chosen in
// de_below_thousand.
std::string_view de_unit(std::uint64_t u) { return u == 1 ? "ein" : kDeSmall[u]; }

// `count_of_feminine`: the number counts "Million"/"Milliarde": a hundred is "hundert" and a
// final one agrees with the noun ("hunderteine Millionen").
std::string de_below_thousand(std::uint64_t n, bool final_s, bool count_of_feminine = false) {
  std::string out;
  const std::uint64_t h = n / 100;
  const std::uint64_t r = n % 100;
  if (h != 0) {
    if (!(count_of_feminine && h == 1)) out += de_unit(h);
    out += "hundert";
  }
  if (r >= 20) {
    // The unit is spoken before the tens: 342 becomes "dreihundertzweiundvierzig".
    if (r % 10 != 0) {
      out += de_unit(r % 10);
      out += "und";
    }
    out += kDeTens[r / 10];
  } else if (r == 1) {
    // A closing one depends on what follows: 101 is "einhunderteins", but 101000 is
    // "einhunderteintausend".
    out += count_of_feminine ? "eine" : (final_s ? "eins" : "ein");
  } else if (r != 0) {
    out += kDeSmall[r];
  }
  return out;
}

// Builds one unbroken word. The thousands part never ends the number, so it gets neither flag;
// both go to the last three digits.
std::string de_below_million(std::uint64_t n, bool final_s, bool count_of_feminine = false) {
  std::string out;
  if (n >= kThousand) {
    out = de_below_thousand(n / kThousand, false);
    out += "tausend";
  }
  out += de_below_thousand(n % kThousand, final_s, count_of_feminine);
  return out;
}

std::string de_words(std::uint64_t v) {
  std::string out;
  const std::uint64_t milliards = v / kBillion;
  const std::uint64_t millions = v / kMillion % 1000;
  if (milliards != 0) {
    // Million and Milliarde are separate nouns, so these parts are joined with spaces, while
    // everything below a million stays one word: 2500000 becomes "zwei Millionen
    // fünfhunderttausend".
    join(out, milliards == 1 ? "eine Milliarde" : de_below_million(milliards, false, true) + " Milliarden");
  }
  if (millions != 0) {
    join(out, millions == 1 ? "eine Million" : de_below_million(millions, false, true) + " Millionen");
  }
  if (v % kMillion != 0) join(out, de_below_million(v % kMillion, true));
  return out;
}

// ---- Italian ----
constexpr Words20 kItSmall = {"zero",        "uno",      "due",         "tre",         "quattro", "cinque",  "sei",
                              "sette",       "otto",     "nove",        "dieci",       "undici",  "dodici",  "tredici",
                              "quattordici", "quindici", "sedici",      "diciassette", "diciotto", "diciannove"};
constexpr Tens kItTens = {"", "", "venti", "trenta", "quaranta", "cinquanta", "sessanta", "settanta", "ottanta", "novanta"};

// `accent`: a final three closing a compound is "tré"; `joined`: something precedes in the word.
std::string it_below_thousand(std::uint64_t n, bool accent, bool joined) {
  std::string out;
  const std::uint64_t h = n / 100;
  const std::uint64_t r = n % 100;
  if (h != 0) {
    if (h >= 2) out += kItSmall[h];
    // The final vowel is dropped before eighty: 180 becomes "centottanta".
    out += (r >= 80 && r <= 89) ? "cent" : "cento";
  }
  const bool compound = joined || h != 0;
  if (r >= 20) {
    std::string_view tens = kItTens[r / 10];
    const std::uint64_t u = r % 10;
    // Tens lose their last letter before "uno" and "otto", giving "ventuno" and "ventotto".
    // Removing one byte is enough because the table's tens end in plain ASCII vowels.
    if (u == 1 || u == 8) tens.remove_suffix(1);
    out += tens;
    if (u == 3 && accent) {
      out += "tré";
    } else if (u != 0) {
      out += kItSmall[u];
    }
  } else if (r == 3 && accent && compound) {
    out += "tré";
  } else if (r != 0) {
    out += kItSmall[r];
  }
  return out;
}

// The thousands count is built without the accent because "mila" follows: 23000 is "ventitremila".
// A nonzero count also marks the remainder as joined, so 1003 becomes "milletré".
std::string it_below_million(std::uint64_t n) {
  std::string out;
  const std::uint64_t t = n / kThousand;
  if (t == 1) out = "mille";
  if (t >= 2) {
    out = it_below_thousand(t, false, false);
    out += "mila";
  }
  out += it_below_thousand(n % kThousand, true, t != 0);
  return out;
}

std::string it_words(std::uint64_t v) {
  std::string out;
  const std::uint64_t milliards = v / kBillion;
  const std::uint64_t millions = v / kMillion % 1000;
  if (milliards != 0) join(out, milliards == 1 ? "un miliardo" : it_below_million(milliards) + " miliardi");
  if (millions != 0) join(out, millions == 1 ? "un milione" : it_below_million(millions) + " milioni");
  if (v % kMillion != 0) join(out, it_below_million(v % kMillion));
  return out;
}

// ---- Dutch ----
constexpr Words20 kNlSmall = {"nul",      "een",      "twee",     "drie",      "vier",      "vijf",     "zes",
                              "zeven",    "acht",     "negen",    "tien",      "elf",       "twaalf",   "dertien",
                              "veertien", "vijftien", "zestien",  "zeventien", "achttien",  "negentien"};
constexpr Tens kNlTens = {"", "", "twintig", "dertig", "veertig", "vijftig", "zestig", "zeventig", "tachtig", "negentig"};

// A hundred takes no leading "een", so 100 is just "honderd".
std::string nl_below_thousand(std::uint64_t n) {
  std::string out;
  const std::uint64_t h = n / 100;
  const std::uint64_t r = n % 100;
  if (h >= 2) out += kNlSmall[h];
  if (h != 0) out += "honderd";
  if (r >= 20 && r % 10 != 0) {
    const std::string_view unit = kNlSmall[r % 10];
    out += unit;
    // A unit ending in e needs the diaeresis to separate the vowels: 22 is "tweeëntwintig", but 24
    // is "vierentwintig".
    out += unit.back() == 'e' ? "ën" : "en";
    out += kNlTens[r / 10];
  } else if (r >= 20) {
    out += kNlTens[r / 10];
  } else if (r != 0) {
    out += kNlSmall[r];
  }
  return out;
}

std::string nl_words(std::uint64_t v) {
  // One standing alone is accented; within a larger number such as 101 the table's "een" is used,
  // giving "honderdeen".
  if (v == 1) return "één";
  std::string out;
  const std::uint64_t milliards = v / kBillion;
  const std::uint64_t millions = v / kMillion % 1000;
  const std::uint64_t thousands = v / kThousand % 1000;
  if (milliards != 0) join(out, (milliards == 1 ? std::string("één") : nl_below_thousand(milliards)) + " miljard");
  if (millions != 0) join(out, (millions == 1 ? std::string("één") : nl_below_thousand(millions)) + " miljoen");
  // The thousands form one word and the remainder follows after a space: 2500 becomes "tweeduizend
  // vijfhonderd".
  if (thousands != 0) join(out, thousands == 1 ? std::string("duizend") : nl_below_thousand(thousands) + "duizend");
  if (v % 1000 != 0) join(out, nl_below_thousand(v % 1000));
  return out;
}

// Indexed by lang_index, so the entries must keep that order.
constexpr std::array<std::string_view, voice_core::kLangCount> kZero = {"cero", "zero", "zero", "zéro",
                                                                       "null", "zero", "nul"};

}  // namespace

// Appends to `out` without clearing it, so words can follow earlier text. Values above kLargest
// are read digit by digit, which also limits how much is spoken.
void number_words(std::uint64_t value, Lang lang, std::string& out) {
  if (value > kLargest) {
    read_digits(std::to_string(value), lang, out);
    return;
  }
  // Must come before the switch, since the language builders would return nothing for zero.
  if (value == 0) {
    join(out, kZero[voice_core::lang_index(lang)]);
    return;
  }
  switch (lang) {
    case Lang::Es: join(out, es_words(value)); break;
    case Lang::En: join(out, en_words(value)); break;
    case Lang::Pt: join(out, pt_words(value)); break;
    case Lang::Fr: join(out, fr_words(value)); break;
    case Lang::De: join(out, de_words(value)); break;
    case Lang::It: join(out, it_words(value)); break;
    case Lang::Nl: join(out, nl_words(value)); break;
  }
}

// Skips everything but ASCII digits and keeps leading zeros, so "007" becomes "zero zero seven" in
// English.
void read_digits(std::string_view text, Lang lang, std::string& out) {
  std::size_t spoken = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    // Counts spoken digits, not characters; after sixteen the rest of the text is silently
    // dropped.
    if (spoken == 16) return;
    // A single digit is far below kLargest, so this call can't come back here and the recursion
    // ends.
    number_words(static_cast<std::uint64_t>(c - '0'), lang, out);
    ++spoken;
  }
}

}  // namespace qv::voice_chat
