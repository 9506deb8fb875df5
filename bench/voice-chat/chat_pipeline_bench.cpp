// chat_pipeline_bench.cpp - chat comments per second through the reader, on one core.
//
// Each comment goes through ChatFilter::process (reader gates, spam guard, moderation scan and
// rewrite, cleaning, blocked words, duplicates, queue) and, when queued, through render_template
// (pronunciations, symbols, emoji and number words). The corpus mixes plain chat, emoji-heavy
// chat, spam and profanity in proportions seen on busy lives.
#include "qv/voice_chat/chat_filter.hpp"
#include "qv/voice_chat/moderator.hpp"
#include "qv/voice_chat/reader_template.hpp"
#include "qv/voice_chat/speakable.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using qv::voice_chat::ChatFilter;
using qv::voice_chat::ChatItem;
using qv::voice_core::Lang;

// make_corpus picks from these four tables with the running comment number modulo the table size,
// so entries can be added or removed without touching the mix. The mix is set by the slot ranges
// there.
const std::vector<std::string> kPlain = {
    "hola a todos como estan", "que buen directo hoy", "saludos desde Mexico!!", "jajajajaja que risa",
    "cuantos años tienes?", "I love this stream so much", "gg ez", "tengo 3 gatos y 2 perros",
    "me gusta la PC nueva", "vamos con todo equipo", "holaaaaa como va todo", "el 50% de la gente no sabe",
    "mira www.example.com para mas", "@luna saludos crack", "primera vez aqui, que juego es?", "omg u r gr8",
};
const std::vector<std::string> kEmoji = {
    "\U0001F525\U0001F525\U0001F525 brutal", "te quiero \u2764\ufe0f\u2764\ufe0f", "\U0001F602\U0001F602 jajaja",
    "\U0001F44F\U0001F3FD\U0001F44F\U0001F3FD bravo", "\U0001F1F2\U0001F1FD\U0001F1E6\U0001F1F7 saludos", ":) :D <3",
    "\U0001F60D\U0001F339\U0001F381 gracias", "\U0001F914 no se",
};
const std::vector<std::string> kSpam = {
    "SIGUEME Y TE SIGO", "follow4follow amigos", "llama al 612 345 678 ya", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    "hey hey hey hey hey hey hey hey hey", "@a @b @c @d hola", "compren mi curso ahora mismo gente",
};
const std::vector<std::string> kProfane = {
    "que mierda de juego", "eres un pendejo", "fuck this shit", "joder tio que mal", "vete a la mierda",
    "sh1t happens", "f*ck yeah", "p.u.t.a madre",
};

struct Corpus {
  std::vector<ChatItem> items;
};

// Builds the same 2000 comments on each call, so the three benchmarks that read the corpus measure
// the same input. Each caller builds it before its timed loop.
Corpus make_corpus() {
  Corpus c;
  // 55% plain, 20% emoji-heavy, 10% spam, 15% profane, in a fixed interleaving.
  for (std::size_t i = 0; i < 2000; ++i) {
    // Twenty slots make one cycle: 0-10 plain (11), 11-14 emoji (4), 15-16 spam (2), 17-19 profane
    // (3). A new share has to be expressed in twentieths.
    const std::size_t slot = i % 20;
    const std::string* text = nullptr;
    if (slot < 11) {
      // The index comes from i, not from the slot, so successive cycles reach different entries.
      // For i = 47 the slot is 7 and 47 % 16 = 15, which gives "omg u r gr8"; with its number the
      // body becomes "omg u r gr8 47".
      text = &kPlain[i % kPlain.size()];
    } else if (slot < 15) {
      text = &kEmoji[i % kEmoji.size()];
    } else if (slot < 17) {
      text = &kSpam[i % kSpam.size()];
    } else {
      text = &kProfane[i % kProfane.size()];
    }
    // 500 senders take turns. As 500 is a multiple of 20, a sender lands in the same slot each
    // time: user15 sends spam at i = 15, 515, 1015 and 1515.
    const std::string n = std::to_string(i % 500);
    // Distinct comments: a running number keeps real chat from looking like duplicates.
    std::string body = *text;
    // Spam goes without the number so that its texts do repeat: i = 15 and i = 36 both give
    // "follow4follow amigos" from different senders.
    if (slot < 15 || slot >= 17) body.append(" ").append(std::to_string(i));
    ChatItem item = ChatItem::build(std::to_string(i), std::string("user").append(n), std::move(body), 0);
    item.nickname = std::string("Viewer_").append(n);
    c.items.push_back(std::move(item));
  }
  return c;
}

// Shared by the pipeline and speakable-text benchmarks, so both run with the same options. The
// corpus has text for them to act on, such as "PC" for acronyms and the emoji table.
qv::voice_chat::Wire reader_settings() {
  qv::voice_chat::Wire w;
  w.enabled = true;
  w.read_emojis = true;
  w.spell_acronyms = true;
  w.max_pending = 50;
  // "gg" occurs in the plain entry "gg ez", so the pronunciation table has a word to match.
  w.pronunciations = {{std::nullopt, "gg", "buena partida"}};
  return w;
}

// One filter lives through the whole loop, so what it remembers of earlier comments carries over
// to later ones. Its construction stays outside the timing.
void BM_ChatPipeline(benchmark::State& state) {
  const Corpus corpus = make_corpus();
  ChatFilter filter(reader_settings());
  // Simulated time, handed to the filter instead of a real clock, so time-based rules see the same
  // comment rate however fast the loop runs.
  std::uint64_t now_ms = 1'000'000;
  std::size_t i = 0;
  std::size_t spoken_chars = 0;
  for (auto _ : state) {
    const ChatItem& item = corpus.items[i];
    // After 2000 comments the corpus starts again, which is 2000 * 40 ms = 80 s later in simulated
    // time. From then on the numbered comments come back with identical text too.
    i = (i + 1) % corpus.items.size();
    now_ms += 40;  // 25 comments a second
    const auto outcome = filter.process(item, now_ms);
    benchmark::DoNotOptimize(outcome);
    // At most one comment is taken out per comment put in, and rendering runs only when there is
    // one. The time per item is therefore an average over rejected and spoken comments.
    if (auto next = filter.pop_next()) {
      const std::string sentence = qv::voice_chat::render_template(*next, Lang::Es, filter.settings(), filter.pronouncer());
      spoken_chars += sentence.size();
    }
  }
  // Counts comments offered to the filter, not comments spoken.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  const auto& stats = filter.stats();
  // Shares are fractions of the received comments, so 0.10 means one in ten.
  const auto share = [&](std::uint64_t n) { return static_cast<double>(n) / static_cast<double>(stats.received); };
  state.counters["queued"] = share(stats.queued);
  state.counters["spam"] = share(stats.rejected[static_cast<std::size_t>(qv::voice_chat::RejectReason::Spam)]);
  state.counters["profanity"] = share(stats.rejected[static_cast<std::size_t>(qv::voice_chat::RejectReason::Profanity)]);
  benchmark::DoNotOptimize(spoken_chars);
}
BENCHMARK(BM_ChatPipeline);

void BM_ModerationScan(benchmark::State& state) {
  // Built once before the loop; BM_ModeratorBuild measures that cost separately.
  const qv::voice_chat::Moderator moderator(qv::voice_chat::ModerationConfig{}, Lang::Es);
  qv::voice_chat::FoldedText scratch;
  const Corpus corpus = make_corpus();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(moderator.scan(corpus.items[i].text, scratch));
    i = (i + 1) % corpus.items.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ModerationScan);

// Calls the text conversion directly on the whole corpus, including the spam and profanity that
// the pipeline may reject before reaching it.
void BM_SpeakableText(benchmark::State& state) {
  const auto settings = reader_settings();
  const Corpus corpus = make_corpus();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::voice_chat::speakable_text(corpus.items[i].text, Lang::Es, settings));
    i = (i + 1) % corpus.items.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SpeakableText);

void BM_ModeratorBuild(benchmark::State& state) {
  for (auto _ : state) {
    const qv::voice_chat::Moderator moderator(qv::voice_chat::ModerationConfig{}, Lang::Es);
    // Reading the pattern count gives the optimiser a result it must keep. The moderator is
    // destroyed at the end of each pass, so its destruction is timed as well.
    benchmark::DoNotOptimize(moderator.patterns().size());
  }
}
BENCHMARK(BM_ModeratorBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
