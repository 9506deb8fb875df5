// local_api/source_def.cpp - reading and checking an overlay's sources object.
#include "qv/local_api/source_def.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "qv/text/text_form.hpp"
#include "qv/text/utf8.hpp"

namespace qv::local_api {
namespace {

using Error = std::unexpected<std::string>;
// Turns an overlay's JSON sources into SourceDefs, or into one error text for the first problem
// found. compile_sources checks each name and passes the value to compile_source, which uses the
// small readers for single fields and for each op's own settings. The readers return either a
// value or a message that begins with the field's path, and callers hand that message up
// unchanged. Links between sources through `when` are checked in a second pass, once all of them
// are compiled. validate_sources runs the same work and keeps only the error.
template <class T>
using Read = std::expected<T, std::string>;

// The order must match EventCode, because event_code casts the index to the enum and event_name
// goes the other way. "like" at index 1 becomes static_cast<EventCode>(1).
constexpr std::array<std::string_view, 8> kEventNames = {"gift", "like",  "comment",   "follow",
                                                         "share", "join", "subscribe", "viewers"};

enum class OpName : std::uint8_t { Sum, Unique, Board, Gauge, Last, Tally, Timer, Gate };
// Must stay in the order of OpName: compile_source turns the index found here into the enum, so
// "board" at index 2 gives OpName::Board.
constexpr std::array<std::string_view, 8> kOpNames = {"sum", "unique", "board", "gauge",
                                                      "last", "tally", "timer", "gate"};

// Accepted in a source whatever its op; nested objects such as `where` or an add rule do not
// accept them.
constexpr std::array<std::string_view, 7> kCommonKeys = {"cooldown_s", "on", "op", "per_user",
                                                         "scope", "when", "where"};

// The member, or null when it is absent or null.
const json::Value* member(const json::Value& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

// The first key in ascending order that is neither common (when `common`) nor in `extra`.
Read<std::monostate> check_keys(const std::string& path, const json::Value& object, bool common,
                                std::initializer_list<std::string_view> extra) {
  for (const auto& [key, value] : object.items()) {
    const bool allowed = (common && std::ranges::find(kCommonKeys, key) != kCommonKeys.end()) ||
                         std::ranges::find(extra, key) != extra.end();
    // Refusing unknown keys keeps a misspelled optional field from silently falling back to its
    // default.
    if (!allowed) return Error(fmt::format("{}: campo desconocido «{}»", path, key));
  }
  return {};
}

// A JSON number without fractional part within [low, high]; absent gives `fallback`.
Read<std::int64_t> read_integer(const std::string& path, const json::Value& object, std::string_view key,
                                std::int64_t low, std::int64_t high, std::int64_t fallback) {
  const json::Value* value = member(object, key);
  // An explicit null gives the fallback just like a missing key.
  if (!value) return fallback;
  const auto error = [&] { return Error(fmt::format("{}.{}: entero entre {} y {}", path, key, low, high)); };
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    // Compared as unsigned before the cast, so a number above the int64 range cannot turn negative
    // and slip through. This needs `high` to be zero or more, which holds for the callers here.
    if (n > static_cast<std::uint64_t>(high)) return error();
    const auto signed_n = static_cast<std::int64_t>(n);
    if (signed_n < low) return error();
    return signed_n;
  }
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    if (n < low || n > high) return error();
    return n;
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // 5.0 is accepted as 5, while 5.5 is refused. The range check below must come before the cast,
    // since converting an out-of-range double to an integer is undefined.
    if (!std::isfinite(d) || std::trunc(d) != d) return error();
    if (d < static_cast<double>(low) || d > static_cast<double>(high)) return error();
    return static_cast<std::int64_t>(d);
  }
  return error();
}

// Has three outcomes: an error for a value of another type, nullopt for an absent one, and
// otherwise the text, which may be empty.
Read<std::optional<std::string>> read_text(const std::string& path, const json::Value& object, std::string_view key) {
  const json::Value* value = member(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) return Error(fmt::format("{}.{}: se esperaba texto", path, key));
  return value->get<std::string>();
}

// An absent list gives nullopt and an empty one gives an empty vector, so callers can tell them
// apart. Length is counted in Unicode scalars, not bytes, so an accented letter stored as one
// scalar counts once.
Read<std::optional<std::vector<std::string>>> read_text_list(const std::string& path, const json::Value& object,
                                                             std::string_view key, std::size_t max_entries,
                                                             std::size_t max_chars) {
  const json::Value* value = member(object, key);
  if (!value) return std::nullopt;
  if (!value->is_array() || value->size() > max_entries) {
    return Error(fmt::format("{}.{}: lista de hasta {} textos", path, key, max_entries));
  }
  std::vector<std::string> out;
  for (const json::Value& entry : *value) {
    // The type is tested first because get_ref must only be asked for a string on a string.
    if (!entry.is_string() || entry.get_ref<const std::string&>().empty() ||
        text::scalar_count(entry.get_ref<const std::string&>()) > max_chars) {
      return Error(fmt::format("{}.{}: texto vacío o largo", path, key));
    }
    out.push_back(entry.get<std::string>());
  }
  return out;
}

// The pointer refers to the caller's value and is no copy. The callers here only look at whether
// the check failed.
Read<const json::Value*> read_object(const std::string& path, const json::Value& value) {
  if (!value.is_object()) return Error(fmt::format("{}: se esperaba un objeto", path));
  return &value;
}

// "on": an event name or a list of them; repeated names count once.
Read<std::vector<EventCode>> read_on(const std::string& path, const json::Value& object) {
  const json::Value* value = member(object, "on");
  std::vector<EventCode> codes;
  // An absent `on` is not an error here: it gives the same empty list as an empty array.
  if (!value) return codes;
  const auto add = [&](const json::Value& name) -> bool {
    if (!name.is_string()) return false;
    const std::optional<EventCode> code = event_code(name.get_ref<const std::string&>());
    if (!code) return false;
    if (std::ranges::find(codes, *code) == codes.end()) codes.push_back(*code);
    return true;
  };
  bool ok = true;
  if (value->is_array()) {
    // Once a name has failed, `ok` keeps add from running on the rest.
    for (const json::Value& name : *value) ok = ok && add(name);
  } else {
    ok = add(*value);
  }
  if (!ok) return Error(fmt::format("{}.on: tipo de evento desconocido", path));
  return codes;
}

// True for an empty list as well, so a source without `on` passes the event checks that use this.
bool all_are(const std::vector<EventCode>& on, EventCode code) {
  return std::ranges::all_of(on, [code](EventCode c) { return c == code; });
}

Read<ValueKind> read_value_kind(const std::string& path, const json::Value& object, const std::vector<EventCode>& on) {
  Read<std::optional<std::string>> text = read_text(path, object, "value");
  if (!text) return Error(std::move(text.error()));
  // A source without `value` gets "one", which is accepted with any list of events.
  const std::string name = text->value_or("one");
  static constexpr std::array<std::pair<std::string_view, ValueKind>, 5> kKinds = {{
      {"one", ValueKind::One},
      {"gift.diamonds_total", ValueKind::GiftDiamondsTotal},
      {"gift.count", ValueKind::GiftCount},
      {"like.count", ValueKind::LikeCount},
      {"like.total_max", ValueKind::LikeTotalMax},
  }};
  const auto* found = std::ranges::find_if(kKinds, [&](const auto& entry) { return entry.first == name; });
  if (found == kKinds.end()) return Error(fmt::format("{}.value: «{}» no existe", path, name));
  const bool gift = found->second == ValueKind::GiftDiamondsTotal || found->second == ValueKind::GiftCount;
  const bool like = found->second == ValueKind::LikeCount || found->second == ValueKind::LikeTotalMax;
  // A gift value needs a list with nothing but gift, and a like value one with nothing but like.
  // gift.count with `on` set to gift and like is refused; with no `on` it passes.
  if ((gift && !all_are(on, EventCode::Gift)) || (like && !all_are(on, EventCode::Like))) {
    return Error(fmt::format("{}.value: no corresponde a los eventos de `on`", path));
  }
  return found->second;
}

Read<op::Tally> read_tally(const std::string& path, const json::Value& object, const std::vector<EventCode>& on) {
  if (!all_are(on, EventCode::Comment)) return Error(fmt::format("{}.on: tally solo lee comment", path));
  Read<std::optional<std::string>> match = read_text(path, object, "match");
  if (!match) return Error(std::move(match.error()));
  // Only checked, not stored: there is a single accepted mode, so the result has nothing to
  // record.
  if (*match && **match != "index_or_text") return Error(fmt::format("{}.match: solo index_or_text", path));
  op::Tally tally;
  const json::Value* options = member(object, "options");
  const auto bad_options = [&] { return Error(fmt::format("{}.options: entre 2 y 6 textos", path)); };
  if (!options || !options->is_array() || options->size() < 2 || options->size() > 6) return bad_options();
  for (const json::Value& option : *options) {
    // Options are stored in normalized form. One that is not text, or has nothing left after
    // normalizing, becomes empty and fails with the same message as a wrong count.
    std::string form = option.is_string() ? text::normalize_text(option.get_ref<const std::string&>()) : std::string();
    if (form.empty()) return bad_options();
    tally.options.push_back(std::move(form));
  }
  // When absent, change_vote keeps the default given by op::Tally.
  if (const json::Value* change = member(object, "change_vote")) {
    if (!change->is_boolean()) return Error(fmt::format("{}.change_vote: se esperaba true o false", path));
    tally.change_vote = change->get<bool>();
  }
  return tally;
}

Read<AddRule> read_add_rule(const std::string& path, const json::Value& element) {
  Read<const json::Value*> object = read_object(path, element);
  if (!object) return Error(std::move(object.error()));
  if (auto keys = check_keys(path, element, false, {"every", "on", "per", "seconds"}); !keys) {
    return Error(std::move(keys.error()));
  }
  Read<std::vector<EventCode>> on = read_on(path, element);
  if (!on) return Error(std::move(on.error()));
  // The size is tested first because front() on an empty vector is undefined. read_on has already
  // merged repeats, so a list with gift twice passes as one event.
  if (on->size() != 1 || on->front() == EventCode::Viewers) return Error(fmt::format("{}.on: un tipo de evento", path));
  AddRule rule;
  rule.on = on->front();
  Read<std::optional<std::string>> per = read_text(path, element, "per");
  if (!per) return Error(std::move(per.error()));
  const std::string per_name = per->value_or("event");
  const bool gift = rule.on == EventCode::Gift;
  // `event` goes with whatever event the rule has, `diamond` only with gift, and `unit` with gift
  // or like. Other pairs, such as diamond with like, end in the error below.
  if (per_name == "event") {
    rule.per = AddPer::Event;
  } else if (per_name == "diamond" && gift) {
    rule.per = AddPer::Diamond;
  } else if (per_name == "unit" && (gift || rule.on == EventCode::Like)) {
    rule.per = AddPer::Unit;
    // The lower bound of 1 keeps zero out of rule.every and makes the cast to unsigned exact.
    Read<std::int64_t> every = read_integer(path, element, "every", 1, 1'000'000, 1);
    if (!every) return Error(std::move(every.error()));
    rule.every = static_cast<std::uint64_t>(*every);
  } else {
    return Error(fmt::format("{}.per: no corresponde al evento", path));
  }
  // May be negative, down to minus one hour. A value of -30 is stored as -30000 ms.
  Read<std::int64_t> seconds = read_integer(path, element, "seconds", -3600, 3600, 0);
  if (!seconds) return Error(std::move(seconds.error()));
  rule.seconds_ms = *seconds * 1000;
  return rule;
}

Read<op::Timer> read_timer(const std::string& path, const json::Value& object) {
  op::Timer timer;
  if (const json::Value* add = member(object, "add")) {
    if (!add->is_array() || add->size() > 6) return Error(fmt::format("{}.add: hasta 6 reglas", path));
    for (std::size_t i = 0; i < add->size(); ++i) {
      // The index is part of the path, so an error in the second rule of source clock starts with
      // sources.clock.add[1].
      Read<AddRule> rule = read_add_rule(fmt::format("{}.add[{}]", path, i), (*add)[i]);
      if (!rule) return Error(std::move(rule.error()));
      // A rule worth zero seconds, which includes one without `seconds`, is still checked in full
      // but not kept.
      if (rule->seconds_ms != 0) timer.add.push_back(*rule);
    }
  }
  if (const json::Value* snipe = member(object, "snipe")) {
    const std::string snipe_path = fmt::format("{}.snipe", path);
    Read<const json::Value*> checked = read_object(snipe_path, *snipe);
    if (!checked) return Error(std::move(checked.error()));
    if (auto keys = check_keys(snipe_path, *snipe, false, {"add_s", "last_s", "on"}); !keys) {
      return Error(std::move(keys.error()));
    }
    Read<std::vector<EventCode>> on = read_on(snipe_path, *snipe);
    if (!on) return Error(std::move(on.error()));
    Read<std::int64_t> last_s = read_integer(snipe_path, *snipe, "last_s", 1, 600, 10);
    if (!last_s) return Error(std::move(last_s.error()));
    Read<std::int64_t> add_s = read_integer(snipe_path, *snipe, "add_s", 1, 600, 15);
    if (!add_s) return Error(std::move(add_s.error()));
    // Without `on`, the snipe reacts to gift. This is filled in only after the other fields have
    // been read without error.
    if (on->empty()) on->push_back(EventCode::Gift);
    // Seconds become milliseconds here. With the defaults, last_s 10 and add_s 15 are stored as
    // 10000 and 15000.
    timer.snipe = Snipe{std::move(*on), *last_s * 1000, *add_s * 1000};
  }
  // The upper limit is seven days: 604800 seconds, or 604800000 ms after the conversion below.
  // Unlike initial_s, max_s may be 0, which is also its default.
  Read<std::int64_t> initial_s = read_integer(path, object, "initial_s", 1, 604'800, 60);
  if (!initial_s) return Error(std::move(initial_s.error()));
  Read<std::int64_t> max_s = read_integer(path, object, "max_s", 0, 604'800, 0);
  if (!max_s) return Error(std::move(max_s.error()));
  timer.initial_ms = *initial_s * 1000;
  timer.max_ms = *max_s * 1000;
  return timer;
}

Read<EventFilter> read_where(const std::string& source_path, const json::Value& object) {
  EventFilter filter;
  const json::Value* where = member(object, "where");
  // Without `where` the filter keeps the defaults of EventFilter.
  if (!where) return filter;
  const std::string path = fmt::format("{}.where", source_path);
  Read<const json::Value*> checked = read_object(path, *where);
  if (!checked) return Error(std::move(checked.error()));
  if (auto keys = check_keys(path, *where, false, {"gift_ids", "min_diamonds", "text_any"}); !keys) {
    return Error(std::move(keys.error()));
  }
  Read<std::optional<std::vector<std::string>>> gift_ids = read_text_list(path, *where, "gift_ids", 50, 20);
  if (!gift_ids) return Error(std::move(gift_ids.error()));
  if (*gift_ids) {
    for (const std::string& id : **gift_ids) {
      // read_text_list has refused empty entries, so all_of cannot pass here on an empty id. The
      // ids stay text, which keeps leading zeros.
      if (!std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; })) {
        return Error(fmt::format("{}.gift_ids: solo dígitos", path));
      }
    }
  }
  // Moves the optional as a whole, so an absent list stays nullopt in the filter.
  filter.gift_ids = std::move(*gift_ids);
  Read<std::optional<std::vector<std::string>>> text_any = read_text_list(path, *where, "text_any", 20, 40);
  if (!text_any) return Error(std::move(text_any.error()));
  if (*text_any) {
    std::vector<std::string> forms;
    for (const std::string& entry : **text_any) {
      std::string form = text::normalize_text(entry);
      // Entries with nothing left after normalizing are dropped without an error, so the stored
      // list can be shorter than the one given, or even empty.
      if (!form.empty()) forms.push_back(std::move(form));
    }
    filter.text_any = std::move(forms);
  }
  // The lower bound of 0 makes the cast to unsigned below exact.
  Read<std::int64_t> min_diamonds = read_integer(path, *where, "min_diamonds", 0, 1'000'000'000, 0);
  if (!min_diamonds) return Error(std::move(min_diamonds.error()));
  filter.min_diamonds = static_cast<std::uint64_t>(*min_diamonds);
  return filter;
}

// Takes 1 to 24 characters: lowercase ASCII letters, digits and underscores, beginning with a
// letter. gifts_2 passes, while 2gifts and Gifts do not. The empty check has to precede front().
bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > 24 || name.front() < 'a' || name.front() > 'z') return false;
  return std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Steps 2.2 to 2.12 for one source.
Read<SourceDef> compile_source(const std::string& path, const json::Value& value) {
  Read<const json::Value*> checked = read_object(path, value);
  if (!checked) return Error(std::move(checked.error()));
  SourceDef def;
  // Read before the op, because several cases below check their settings against def.on.
  Read<std::vector<EventCode>> on = read_on(path, value);
  if (!on) return Error(std::move(on.error()));
  def.on = std::move(*on);
  Read<std::optional<std::string>> op_text = read_text(path, value, "op");
  if (!op_text) return Error(std::move(op_text.error()));
  // A missing op becomes an empty name, which is not in kOpNames, so the field is in effect
  // required.
  const std::string op_name = op_text->value_or("");
  const auto* found = std::ranges::find(kOpNames, op_name);
  if (found == kOpNames.end()) return Error(fmt::format("{}.op: «{}» no existe", path, op_name));
  const auto op = static_cast<OpName>(found - kOpNames.begin());

  // Each case sets this to the result for its own keys, and it is tested once after the switch.
  // Errors in an op's settings are therefore reported before unknown keys.
  Read<std::monostate> keys;
  switch (op) {
    case OpName::Sum: {
      Read<ValueKind> kind = read_value_kind(path, value, def.on);
      if (!kind) return Error(std::move(kind.error()));
      def.op = op::Sum{*kind};
      keys = check_keys(path, value, true, {"value"});
      break;
    }
    case OpName::Last: {
      // any_of is false for an empty list, so a source without `on` is accepted here.
      if (std::ranges::any_of(def.on, [](EventCode c) { return c == EventCode::Comment || c == EventCode::Viewers; })) {
        return Error(fmt::format("{}.on: last no guarda comentarios ni viewers", path));
      }
      Read<std::int64_t> n = read_integer(path, value, "n", 1, 20, 1);
      if (!n) return Error(std::move(n.error()));
      // The range 1 to 20 checked above makes the narrowing to eight bits lossless.
      def.op = op::Last{static_cast<std::uint8_t>(*n)};
      keys = check_keys(path, value, true, {"n"});
      break;
    }
    case OpName::Board: {
      Read<ValueKind> kind = read_value_kind(path, value, def.on);
      if (!kind) return Error(std::move(kind.error()));
      // read_value_kind lets this value through for like events, so the board has to refuse it
      // itself.
      if (*kind == ValueKind::LikeTotalMax) return Error(fmt::format("{}.value: like.total_max no sirve para un ranking", path));
      Read<std::int64_t> top = read_integer(path, value, "top", 1, 10, 10);
      if (!top) return Error(std::move(top.error()));
      def.op = op::Board{*kind, static_cast<std::uint8_t>(*top)};
      keys = check_keys(path, value, true, {"top", "value"});
      break;
    }
    case OpName::Gauge:
      // Accepts `on` with viewers alone or left out; the left-out case is filled in after the
      // switch.
      if (!all_are(def.on, EventCode::Viewers)) return Error(fmt::format("{}.on: gauge solo lee viewers", path));
      def.op = op::Gauge{};
      keys = check_keys(path, value, true, {});
      break;
    case OpName::Tally: {
      Read<op::Tally> tally = read_tally(path, value, def.on);
      if (!tally) return Error(std::move(tally.error()));
      def.op = std::move(*tally);
      keys = check_keys(path, value, true, {"change_vote", "match", "options"});
      break;
    }
    case OpName::Timer: {
      Read<op::Timer> timer = read_timer(path, value);
      if (!timer) return Error(std::move(timer.error()));
      def.op = std::move(*timer);
      keys = check_keys(path, value, true, {"add", "initial_s", "max_s", "snipe"});
      break;
    }
    case OpName::Unique:
      def.op = op::Unique{};
      keys = check_keys(path, value, true, {});
      break;
    case OpName::Gate:
      def.op = op::Gate{};
      keys = check_keys(path, value, true, {});
      break;
  }
  if (!keys) return Error(std::move(keys.error()));

  const bool timed = op == OpName::Timer || op == OpName::Gate;
  Read<std::optional<std::string>> scope = read_text(path, value, "scope");
  if (!scope) return Error(std::move(scope.error()));
  // The default depends on the op: round for timer and gate, live for the others.
  const std::string scope_name = scope->value_or(timed ? "round" : "live");
  if (scope_name == "live") {
    def.scope = SourceScope::Live;
  } else if (scope_name == "round") {
    def.scope = SourceScope::Round;
  } else {
    return Error(fmt::format("{}.scope: live o round", path));
  }
  Read<std::optional<std::string>> per_user = read_text(path, value, "per_user");
  if (!per_user) return Error(std::move(per_user.error()));
  const std::string per_user_name = per_user->value_or("all");
  if (per_user_name == "all") {
    def.per_user = PerUser::All;
  } else if (per_user_name == "once") {
    def.per_user = PerUser::Once;
  } else {
    return Error(fmt::format("{}.per_user: all u once", path));
  }
  // Makes the event explicit for a gauge written without `on`, so later readers of def.on see
  // viewers and not an empty list.
  if (op == OpName::Gauge) def.on = {EventCode::Viewers};
  Read<std::optional<std::string>> when = read_text(path, value, "when");
  if (!when) return Error(std::move(when.error()));
  // Only the text is taken here. The source it names may not be compiled yet, so compile_sources
  // checks it later.
  def.when = std::move(*when);
  Read<EventFilter> where = read_where(path, value);
  if (!where) return Error(std::move(where.error()));
  def.where = std::move(*where);
  Read<std::int64_t> cooldown_s = read_integer(path, value, "cooldown_s", 0, 3600, 0);
  if (!cooldown_s) return Error(std::move(cooldown_s.error()));
  // At most 3600 seconds, stored as 3600000 ms.
  def.cooldown_ms = static_cast<std::uint64_t>(*cooldown_s) * 1000;
  return def;
}

// Judges by the compiled op, so the second pass does not need the JSON again.
bool is_timed(const SourceDef& def) {
  return std::holds_alternative<op::Timer>(def.op) || std::holds_alternative<op::Gate>(def.op);
}

}  // namespace

// The match is exact, so "Gift" with a capital gives nullopt.
std::optional<EventCode> event_code(std::string_view name) noexcept {
  const auto* found = std::ranges::find(kEventNames, name);
  if (found == kEventNames.end()) return std::nullopt;
  return static_cast<EventCode>(found - kEventNames.begin());
}

// A code outside the table makes at() throw, and since the function is noexcept that ends the
// program.
std::string_view event_name(EventCode code) noexcept { return kEventNames.at(static_cast<std::size_t>(code)); }

std::expected<SourceDefs, std::string> compile_sources(const JsonMap& sources) {
  // Checked before any source is compiled, so an oversized object is refused without further work.
  if (sources.size() > kMaxSources) return Error(fmt::format("más de {} fuentes", kMaxSources));
  SourceDefs defs;
  for (const auto& [name, value] : sources) {
    if (!valid_name(name)) return Error(fmt::format("sources.{}: nombre inválido", name));
    Read<SourceDef> def = compile_source(fmt::format("sources.{}", name), value);
    if (!def) return Error(std::move(def.error()));
    defs.emplace(name, std::move(*def));
  }
  // Runs after all sources are compiled, because `when` may name one that comes later in the map.
  for (const auto& [name, def] : defs) {
    if (!def.when) continue;
    // Together with the check below this keeps links one step deep: a source points to a timer or
    // gate, which points nowhere, so chains and loops cannot form.
    if (is_timed(def)) return Error(fmt::format("sources.{}.when: un timer o gate no lleva when", name));
    const auto target = defs.find(*def.when);
    // The end() test must come first, since the other two read the target. If likes names clock in
    // its `when`, clock must exist, be a timer or gate, and have no `when` of its own.
    if (target == defs.end() || !is_timed(target->second) || target->second.when) {
      return Error(fmt::format("sources.{}.when: «{}» no es un timer o gate", name, *def.when));
    }
  }
  return defs;
}

// A returned text means failure, and nullopt means the sources are valid.
std::optional<std::string> validate_sources(const JsonMap& sources) {
  std::expected<SourceDefs, std::string> defs = compile_sources(sources);
  if (defs) return std::nullopt;
  return std::move(defs.error());
}

}  // namespace qv::local_api
