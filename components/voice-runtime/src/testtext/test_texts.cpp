// qv/voice_runtime/testtext/test_texts.cpp - the chat lines of each language and their draw.
#include "qv/voice_runtime/testtext/test_texts.hpp"

#include <fmt/format.h>

#include "qv/text/splitmix.hpp"

namespace qv::voice_runtime {
namespace {

// Holds ready-made chat lines in seven languages and draws one of them from a seed. Each language
// has one constant table, and kTables leads from a Lang to its table through test_texts_for.
// sample_test_text copies the seed into a local state and passes it by reference through its
// draws, so the order and number of draws decide the result: the same language and seed give the
// same text. No state survives a call. The symbol list is shared by all seven tables, so changing
// it alters the endings in each language.
constexpr std::array<std::string_view, 8> kSymbols = {"🔥", "😂", "❤️", "👏", "😍", "🎉", ":)", "<3"};

// The groups are matched to members by position, so each table must keep this order: names,
// messages, questions, symbols, five short words, masked swearing, spam. Messages and questions
// also run in parallel between languages: the fifth message mentions 1500 viewers and the third
// question asks how long the stream will last, whichever table is read.
constexpr TestTexts kSpanish{
    {"lucia.gamer", "el_pancho77", "martinaa", "nico_rdz", "caro.sol", "tomi_2009", "pepe.lagos", "vale_mx",
     "juancho88", "sofi.rivas", "diegokiller", "mar_azul", "beto.fz", "anita_23", "rulo_play", "cami.vibes"},
    {"hola a todos", "qué buen directo hoy", "jajaja me muero con eso", "saludos desde rosario",
     "ya somos 1500 viendo esto", "esa jugada estuvo increíble", "te sigo desde hace meses", "me encanta tu voz",
     "no me esperaba ese final", "buenas noches chat", "vamos que se puede", "la música está re buena",
     "casi me caigo de la silla", "gracias por el directo de hoy"},
    {"qué juego es este?", "a qué hora empezaste?", "cuántas horas vas a estar?", "de dónde eres?",
     "qué micrófono usas?", "mañana hay directo?"},
    kSymbols,
    {"Rosa", "TikTok", "Corazón", "Galaxia", "León"},
    {"qué m1erda de lag", "esto es una m.i.e.r.d.a", "callate idi0ta", "sos un b0lud0 jaja"},
    {"jajajajajajajajajajajajajajajajajaja", "SEGUIDORES GRATIS en mi perfil", "sígueme y te sigo, sígueme y te sigo",
     "@lucia.gamer @martinaa @nico_rdz @caro.sol miren esto", "ganaste un premio!! llama al 600 123 456"}};

// The last group but one disguises words in two ways: a digit in place of a letter, as in `idi0t`,
// or dots between the letters. A search for the plain spelling finds neither, so tidying these
// entries would remove what sets them apart from the ordinary messages.
constexpr TestTexts kEnglish{
    {"jake.plays", "em_rose", "toby_k", "lil.sam22", "mason_04", "hannah.b", "ollie_gg", "kat.mcfly",
     "dan_the_man", "zoe.lane", "ricky88", "meg_moon", "finn.o", "tess_99", "jordy_live", "abby.cakes"},
    {"hey everyone", "this stream is so good today", "lmao i can't breathe", "hello from manchester",
     "1500 people watching already", "that play was insane", "been here since the start", "love the vibes tonight",
     "did not see that coming", "good night chat", "let's go let's go", "the music is fire",
     "almost fell off my chair", "thanks for streaming today"},
    {"what game is this?", "when did you start?", "how long are you streaming?", "where are you from?",
     "what mic do you use?", "are you live tomorrow?"},
    kSymbols,
    {"Rose", "TikTok", "Heart", "Galaxy", "Lion"},
    {"this lag is sh1t", "what a f.u.c.k.i.n.g joke", "shut up you idi0t", "ur such a l0ser lol"},
    {"hahahahahahahahahahahahahahahahahaha", "FREE FOLLOWERS on my profile",
     "follow me and i follow back, follow me and i follow back",
     "@jake.plays @em_rose @toby_k @lil.sam22 look at this", "you won a prize!! call 555 0134 now"}};

// The fourth line of the last group mentions the first four names of this table. These are
// separate literals, so renaming an entry above leaves the mention with a name that is no longer
// listed.
constexpr TestTexts kPortuguese{
    {"gabi.games", "joao_pedro7", "larissinha", "rafa_br", "bia.lopes", "caio_2010", "duda.silva", "thiago_rj",
     "mariazinha", "lucas.ferraz", "nanda_22", "pedrao88", "ju.costa", "vini_play", "leka.souza", "bruno_dz"},
    {"oi gente", "que live boa hoje", "kkkkk não aguento", "salve de belo horizonte",
     "já tem 1500 pessoas assistindo", "que jogada incrível", "te acompanho faz tempo", "amo essa voz",
     "não esperava esse final", "boa noite chat", "bora que dá", "essa música é muito boa",
     "quase caí da cadeira", "valeu pela live de hoje"},
    {"que jogo é esse?", "que horas começou?", "vai ficar quanto tempo?", "você é de onde?",
     "qual microfone você usa?", "amanhã tem live?"},
    kSymbols,
    {"Rosa", "TikTok", "Coração", "Galáxia", "Leão"},
    {"que m3rda de lag", "isso é uma p.o.r.r.a", "cala a boca idi0ta", "você é um ot4rio kkk"},
    {"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "SEGUIDORES GRÁTIS no meu perfil",
     "me segue que eu sigo de volta, me segue que eu sigo de volta",
     "@gabi.games @joao_pedro7 @larissinha @rafa_br olha isso", "você ganhou um prêmio!! liga pra 11 91234 5678"}};

// The last group holds one line of each spam pattern, in the same order in each table: a drawn-out
// laugh, an offer of followers in capitals, a phrase said twice, a run of four mentions, and a
// prize with a phone number.
constexpr TestTexts kFrench{
    {"chloe.gaming", "theo_31", "manon_lp", "hugo.rx", "ines_b", "lucas_2008", "lea.moreau", "enzo_gg",
     "camille88", "maxou.fr", "jade_22", "nathan.v", "clara_zen", "tom.lefevre", "sarah_play", "baptiste.k"},
    {"salut tout le monde", "trop bien le live ce soir", "mdr je suis mort", "coucou depuis lyon",
     "déjà 1500 personnes qui regardent", "cette action était folle", "je te suis depuis des mois",
     "j'adore ta voix", "je m'attendais pas à ça", "bonne nuit le chat", "allez on lâche rien",
     "la musique est top", "j'ai failli tomber de ma chaise", "merci pour le live"},
    {"c'est quoi ce jeu?", "tu as commencé à quelle heure?", "tu restes combien de temps?", "tu viens d'où?",
     "tu utilises quel micro?", "il y a un live demain?"},
    kSymbols,
    {"Rose", "TikTok", "Cœur", "Galaxie", "Lion"},
    {"ce lag de m3rde", "c'est vraiment du p.u.t.a.i.n", "ferme-la espèce d'idi0t", "t'es trop un c0nnard mdr"},
    {"mdrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr", "ABONNÉS GRATUITS sur mon profil",
     "abonne-toi je m'abonne, abonne-toi je m'abonne",
     "@chloe.gaming @theo_31 @manon_lp @hugo.rx regardez ça", "tu as gagné un cadeau!! appelle le 06 12 34 56 78"}};

// Umlauts and ß take two bytes each in UTF-8, so size() on these views counts bytes, not letters:
// `Löwe` has four letters but five bytes.
constexpr TestTexts kGerman{
    {"lena.zockt", "max_2007", "jonas_k", "mia.sun", "felix88", "hanna_b", "paul.gg", "lea_maus",
     "tim.berlin", "sophie_22", "ben_der_boss", "emma.lux", "luca_nrw", "anna.k", "noah_live", "marie.fz"},
    {"hallo zusammen", "richtig guter stream heute", "hahaha ich kann nicht mehr", "grüße aus hamburg",
     "schon 1500 leute schauen zu", "der zug war krass", "bin schon seit monaten dabei", "deine stimme ist super",
     "damit hab ich nicht gerechnet", "gute nacht chat", "auf gehts", "die musik ist mega",
     "wäre fast vom stuhl gefallen", "danke für den stream heute"},
    {"was ist das für ein spiel?", "wann hast du angefangen?", "wie lange streamst du noch?", "woher kommst du?",
     "welches mikro benutzt du?", "bist du morgen wieder live?"},
    kSymbols,
    {"Rose", "TikTok", "Herz", "Galaxie", "Löwe"},
    {"was für ein sch31ß lag", "das ist so eine k.a.c.k.e", "halt die klappe du idi0t",
     "du bist so ein v0llpfosten haha"},
    {"hahahahahahahahahahahahahahahahahahaha", "GRATIS FOLLOWER auf meinem profil",
     "folg mir und ich folge zurück, folg mir und ich folge zurück",
     "@lena.zockt @max_2007 @jonas_k @mia.sun schaut euch das an", "du hast gewonnen!! ruf an unter 0151 2345 6789"}};

// Changing the length of the messages or questions moves existing seeds to other lines, because
// the length is the divisor of the draw. A draw of 20 gives index 2 among six questions but index
// 6 among seven. Rewording an entry in place keeps the positions.
constexpr TestTexts kItalian{
    {"giulia.gioca", "marco_94", "chiaretta", "ale_rm", "fede.bianchi", "luca_2006", "sara.neri", "matte_gg",
     "francy88", "gabri.mi", "vale_22", "simo.rossi", "ila_play", "davide.k", "marti_sun", "pietro.fz"},
    {"ciao a tutti", "che bella live oggi", "ahahah sto morendo", "saluti da napoli",
     "siamo già in 1500 a guardare", "che giocata pazzesca", "ti seguo da mesi", "adoro la tua voce",
     "non me lo aspettavo", "buonanotte chat", "forza che ce la facciamo", "la musica è troppo bella",
     "sono quasi caduto dalla sedia", "grazie per la live di oggi"},
    {"che gioco è questo?", "a che ora hai iniziato?", "quanto resti in live?", "di dove sei?",
     "che microfono usi?", "domani sei in live?"},
    kSymbols,
    {"Rosa", "TikTok", "Cuore", "Galassia", "Leone"},
    {"che m3rda di lag", "questa è una c.a.z.z.a.t.a", "stai zitto idi0ta", "sei proprio uno str0nzo ahah"},
    {"ahahahahahahahahahahahahahahahahahahah", "FOLLOWER GRATIS sul mio profilo",
     "seguimi e ti seguo, seguimi e ti seguo",
     "@giulia.gioca @marco_94 @chiaretta @ale_rm guardate qui", "hai vinto un premio!! chiama il 333 123 4567"}};

// sample_test_text does not draw from the names, the short words, the masked lines or the spam; a
// caller gets those from the table that test_texts_for returns.
constexpr TestTexts kDutch{
    {"sanne.speelt", "daan_03", "lotte_nl", "bram.k", "fenna88", "sem_2009", "noor.vd", "jesse_gg",
     "eva.zon", "thijs_22", "isa.bakker", "ruben_live", "femke.b", "lars.ams", "julia_play", "milan.fz"},
    {"hoi allemaal", "wat een goede stream vandaag", "hahaha ik lig dubbel", "groetjes uit utrecht",
     "al 1500 mensen aan het kijken", "die actie was echt gek", "ik kijk al maanden mee", "ik vind je stem zo fijn",
     "dat had ik niet zien aankomen", "welterusten chat", "kom op we gaan ervoor", "de muziek is echt goed",
     "viel bijna van mijn stoel", "bedankt voor de stream"},
    {"welk spel is dit?", "hoe laat ben je begonnen?", "hoe lang ga je nog door?", "waar kom je vandaan?",
     "welke microfoon gebruik je?", "ben je morgen weer live?"},
    kSymbols,
    {"Roos", "TikTok", "Hart", "Melkweg", "Leeuw"},
    {"wat een k4nker lag", "dit is echt k.u.t", "hou je bek idi00t", "je bent zo'n sukk3l haha"},
    {"hahahahahahahahahahahahahahahahahahahaha", "GRATIS VOLGERS op mijn profiel",
     "volg mij dan volg ik jou, volg mij dan volg ik jou",
     "@sanne.speelt @daan_03 @lotte_nl @bram.k kijk dit", "je hebt een prijs gewonnen!! bel 06 1234 5678"}};

// The order must follow lang_index, since the position is the only link between a language and its
// table. A larger kLangCount still compiles but fills the new slots with null pointers, so a new
// language needs its table added here in the same change.
constexpr std::array<const TestTexts*, voice_core::kLangCount> kTables = {&kSpanish, &kEnglish, &kPortuguese, &kFrench,
                                                                         &kGerman,  &kItalian, &kDutch};

}  // namespace

// The reference is to a constant with static lifetime, so callers may keep it. The index is not
// range-checked: lang has to be one of the enumerators that kTables covers.
const TestTexts& test_texts_for(voice_core::Lang lang) { return *kTables[voice_core::lang_index(lang)]; }

// The returned view refers to the characters behind the chosen entry, not to a copy, so it stays
// valid only as long as they do. For the tables above, which hold literals, that is the whole run.
std::string_view splitmix_pick(std::uint64_t& state, std::span<const std::string_view> list) {
  // Drawing comes before the empty check so that state advances once per call, whatever the list
  // holds. Later draws with the same state then don't shift when a list is empty.
  const std::uint64_t draw = text::splitmix64_next(state);
  // This also keeps the modulo below from dividing by zero.
  if (list.empty()) return {};
  // The remainder is always a valid index: a draw of 17 on six entries gives 5, the last one.
  return list[draw % list.size()];
}

// Uses three draws for a plain line and four for a line with a symbol. Traced for English with
// draws 9, 20, 4 and 10: 9 % 3 is 0, so a question; 20 % 6 is 2, `how long are you streaming?`; 4
// is even, so a symbol follows; 10 % 8 is 2, the heart.
std::string sample_test_text(voice_core::Lang lang, std::uint64_t seed) {
  std::uint64_t state = seed;
  const TestTexts& texts = test_texts_for(lang);
  // About one seed in three asks a question; the others take a message.
  const bool question = text::splitmix64_next(state) % 3 == 0;
  const std::string_view line =
      question ? splitmix_pick(state, texts.questions) : splitmix_pick(state, texts.messages);
  // An odd draw ends here with the bare line, which happens for about half of the seeds. The view
  // is copied into a string that the caller owns.
  if (text::splitmix64_next(state) % 2 == 1) return std::string(line);
  return fmt::format("{} {}", line, splitmix_pick(state, texts.symbols));
}

}  // namespace qv::voice_runtime
