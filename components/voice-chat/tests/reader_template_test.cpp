// qv/voice_chat/reader_template_test.cpp - the sentences spoken for reader items.
#include "qv/voice_chat/reader_template.hpp"

#include "qv/voice_chat/speakable.hpp"

#include <gtest/gtest.h>

namespace qv::voice_chat {
namespace reader_template_test {
namespace {

using voice_core::Lang;

// Builds the queue entry directly, without the filter, so the tests choose the text to speak
// themselves. It stays empty for gifts, follows and shares, whose sentences need no message.
QueuedChat queued(ChatItem item, std::string text = {}) {
  QueuedChat q;
  q.item = std::move(item);
  q.text = std::move(text);
  return q;
}

// Only the sender, the gift name and the count matter to these sentences; the last gift field is
// fixed at 1.
ChatItem gift(std::string user, std::string name, std::uint32_t count) {
  return ChatItem::make("id", std::move(user), ChatGift{std::move(name), count, 1}, 0);
}

TEST(RenderTemplateTest, BuiltInTemplates) {
  // A default Wire has no template overrides and an empty Pronouncer has no rules, so the results
  // show the built-in sentences alone.
  const Wire w;
  const Pronouncer none;
  struct Case {
    QueuedChat item;
    Lang lang;
    std::string_view want;
  };
  // A single gift uses a sentence without a number, while 3 is spoken as "tres". Names are cleaned
  // first: "12345" and "___" leave nothing to say and become "alguien" or "alguém", "luna_20391"
  // loses its digits, "dj-007" is read digit by digit and "dj_3" as a number. Abbreviations grow
  // only in messages: "omg" is expanded, but "gg" inside a gift name is not.
  const Case cases[] = {
      {queued(ChatItem::build("1", "Luna", "hola 2 veces", 0), "hola 2 veces"), Lang::Es, "Luna dice: hola dos veces"},
      {queued(gift("Luna", "Rosa", 1)), Lang::Es, "Luna envió Rosa"},
      {queued(gift("Luna", "Rosa", 3)), Lang::Es, "Luna envió tres Rosa"},
      {queued(gift("Luna", "Rose", 21)), Lang::De, "Luna hat einundzwanzig Rose geschickt"},
      {queued(ChatItem::make("1", "Luna", ChatFollow{}, 0)), Lang::Fr, "Luna te suit"},
      {queued(ChatItem::make("1", "Luna", ChatShare{}, 0)), Lang::Nl, "Luna deelde de live"},
      {queued(ChatItem::make("1", "Luna", ChatManual{}, 0), "hola a todos"), Lang::Es, "hola a todos"},
      {queued(ChatItem::build("1", "12345", "hi", 0), "hi"), Lang::Es, "alguien dice: hi"},
      {queued(ChatItem::build("1", "___", "hi", 0), "hi"), Lang::Pt, "alguém disse: hi"},
      {queued(ChatItem::build("1", "luna_20391", "hi", 0), "hi"), Lang::En, "luna says: hi"},
      {queued(ChatItem::build("1", "dj-007", "hi", 0), "hi"), Lang::Es, "dj cero cero siete dice: hi"},
      {queued(ChatItem::build("1", "dj_3", "omg", 0), "omg"), Lang::En, "dj three says: oh my god"},
      {queued(gift("Luna", "Rose \U0001F339 gg", 2)), Lang::En, "Luna sent two Rose gg"},  // no expansion in names
  };
  for (const auto& c : cases) EXPECT_EQ(render_template(c.item, c.lang, w, none), c.want) << c.want;
}

TEST(RenderTemplateTest, OverridesAndPlaceholders) {
  Wire w;
  // A blank override counts as none, so the built-in comment sentence is used.
  w.templates[Lang::Es].comment = "   ";
  // Unknown placeholders and a brace that is never closed are spoken as written and do not make
  // the template fail.
  w.templates[Lang::Es].follow = "{user} {foo} nos sigue {";
  // Placeholders may come in any order, and {count} is filled in for a single gift too, as the
  // word "uno".
  w.templates[Lang::Es].gift_one = "¡{gift} de {user}! {count}";
  const Pronouncer none;
  EXPECT_EQ(render_template(queued(ChatItem::build("1", "Luna", "hola", 0), "hola"), Lang::Es, w, none), "Luna dice: hola");
  EXPECT_EQ(render_template(queued(ChatItem::make("1", "Luna", ChatFollow{}, 0)), Lang::Es, w, none),
            "Luna {foo} nos sigue {");
  EXPECT_EQ(render_template(queued(gift("Luna", "Rosa", 1)), Lang::Es, w, none), "¡Rosa de Luna! uno");
  QueuedChat hidden = queued(ChatItem::build("1", "Luna", "hola", 0), "hola");
  // With anonymize set, the name gives way to the word for "someone" in the spoken language; the
  // message itself stays.
  hidden.anonymize = true;
  EXPECT_EQ(render_template(hidden, Lang::It, w, none), "qualcuno dice: hola");
}

TEST(RenderTemplateTest, PronouncerAppliesToTextAndName) {
  const Wire w;
  // The rule has to reach both the user name and the message, while acronym spelling turns "PC"
  // into "pe ce" in the same pass over the message.
  const Pronouncer p({{std::nullopt, "kiko", "Quico"}}, true);
  const auto item = queued(ChatItem::build("1", "Kiko", "me gusta la PC kiko", 0), "me gusta la PC kiko");
  EXPECT_EQ(render_template(item, Lang::Es, w, p), "Quico dice: me gusta la pe ce Quico");
}

TEST(SpeakableTextTest, WholeChain) {
  Wire w;
  w.read_emojis = true;
  w.spell_acronyms = true;
  // speakable_text receives no Pronouncer, so rules and acronym spelling have to come from the
  // settings. The expected text shows the steps working together: "gg" is replaced, "!!" shrinks
  // to one mark, 1.500 is read as a thousands number and the smiley gets its spoken name, while
  // the link disappears.
  w.pronunciations = {{Lang::Es, "gg", "buen juego"}};
  EXPECT_EQ(speakable_text("gg!! la PC cuesta 1.500 :) www.x.com", Lang::Es, w),
            "buen juego! la pe ce cuesta mil quinientos cara sonriendo ligeramente");  // CLDR name
  // Drop discards the whole message when it holds a link, not just the link, so the result is
  // empty.
  w.links = LinkPolicy::Drop;
  EXPECT_EQ(speakable_text("mira www.x.com", Lang::Es, w), "");
  w.links = LinkPolicy::Say;
  EXPECT_EQ(speakable_text("mira www.x.com", Lang::En, w), "mira link");
  // In this mode two emojis in a row give one spoken word instead of two names.
  w.emojis = EmojiMode::Word;
  EXPECT_EQ(speakable_text("wow \U0001F525\U0001F525", Lang::En, w), "wow emoji,");
}

}  // namespace
}  // namespace reader_template_test
}  // namespace qv::voice_chat
