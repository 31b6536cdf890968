#pragma once
// The translation layer: every interface text is written in English and shown through here.
// A compiled-in English-to-French table answers lookups, with fallbacks for texts it does not
// hold literally (a trailing colon, an ellipsis, a drop-down mark, two fixed sentence openings,
// a number with a unit word); texts the fallbacks compose are kept for the life of the process.
// Texts without a translation can be logged to the file `QDRL_I18N_MISSES` names.
//
// A text with values in it is a template, translated before it is filled (`fill`), so that the
// table holds the template and never a filled text. Data (names, the document's own text) is
// never translated: it is laid out inside a `kit::translate::AsIs`.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/core.h>

namespace brivane::ui::i18n {

using Map = std::unordered_map<std::string_view, std::string_view>;

namespace french {
// The table's pairs, built on first use.
const Map& map();
}  // namespace french

namespace english {
// Always empty: English keys are shown as they are.
const Map& map();
}  // namespace english

// Whether the interface language is French; the frame logic sets it every frame.
std::atomic<bool>& french_flag();

// The interface text for `key` in `language` (empty: English; anything else: French). A miss
// is logged and shows the key.
std::string_view tr(std::string_view language, std::string_view key);

// A template's interface text in `language`, filled: the template is translated first, then its
// "{}" and named ("{count}", given as fmt::arg("count", n)) placeholders are filled with `args`,
// so that a filled text never reaches the table. The toolkit shows the result as it is. A
// translation whose placeholders do not fit `args` falls back to the English template, and that
// to the template's own text.
std::string vfill(std::string_view language, std::string_view key, fmt::format_args args);
template <class... Args>
std::string fill(std::string_view language, std::string_view key, const Args&... args) {
    return vfill(language, key, fmt::make_format_args(args...));
}

// How a value given as text is shown: as it is (data: names, counts), as a decimal number written
// with a point in the language's own form, or through the table (a system's message in English).
enum class ValueForm : std::uint8_t { AsGiven, Decimal, Translated };

// `fill` with values given as texts (an engine reason's values: data, shown as they are, but for
// the forms `forms` gives, one a value; none: all as they are). Without values `key` is shown
// through the table as a plain text, braces and all, never as a template.
std::string fill_texts(std::string_view language, std::string_view key, const std::vector<std::string>& args,
                       std::span<const ValueForm> forms = {});

// `fill_texts` for a reason told to people (an engine refusal): a value or a word the reason
// marks as code (`x`) is quoted as the language quotes (“x”, « x »). The marks are taken off the
// translated template, so a row is found for the marked text and the values stay as given.
std::string fill_reason(std::string_view language, std::string_view key, const std::vector<std::string>& args,
                        std::span<const ValueForm> forms = {});

// `text` with each pair of code marks (`x`) turned into the quotes of `language`; a mark without
// its pair is left as it is.
std::string quote_marks(std::string_view language, std::string_view text);

// Walks `text` in order: `plain` for each run outside code marks (the last one holding a mark
// without its pair, if any), `marked` for what each pair of marks (`x`) holds.
template <class Plain, class Marked>
void each_marked(std::string_view text, Plain&& plain, Marked&& marked) {
    std::size_t from = 0;
    for (std::size_t at = text.find('`'); at != std::string_view::npos; at = text.find('`', from)) {
        const std::size_t end = text.find('`', at + 1);
        if (end == std::string_view::npos) break;
        plain(text.substr(from, at - from));
        marked(text.substr(at + 1, end - at - 1));
        from = end + 1;
    }
    plain(text.substr(from));
}

// A decimal number as the engine writes it ("4.5", "-0.25", "300") in `language`: French takes a
// decimal comma. Anything that is not such a number is returned as it is.
std::string decimal(std::string_view language, std::string_view number);

// Whether a number's decimals that are zeros at its end are written ("2,50") or left off ("2,5").
enum class Zeros : std::uint8_t { Kept, Dropped };

// A number the interface writes for a person (a measurement, a duration, a zoom), with `digits`
// decimals (0 to 17, rounded as fmt rounds the exact value), in `language`'s form: a decimal
// comma in French ("14,4"), a point in English ("14.4"). Never "-0": a value that rounds to zero
// is written without its sign. Infinities and NaN are written as fmt writes them.
std::string number(std::string_view language, double value, int digits, Zeros zeros = Zeros::Kept);

// A text the interface made from numbers written with a point ("12.5 pt", "5p11.5", "1.5 × 2")
// in `language`'s form: in French every point with a digit on each side becomes a decimal comma.
// Only for texts made of numbers and units, never for names or a document's text.
std::string decimals(std::string_view language, std::string_view text);

// The interface language the toolkit's hook follows ("fr" while `french_flag` is set, else
// English, ""), for code that lays out text without the interface state at hand.
std::string_view hook_language();

// Whether `text` is a French text of the table (the French side of a row), also without the
// "…" the lookup's fallback drops ("Vérifier l'orthographe" of "Vérifier l'orthographe…").
bool is_french_text(std::string_view text);

// The French text of a key, through the fallbacks; none when there is none.
std::optional<std::string_view> french_lookup(std::string_view key);
// The French of a key that has no row of its own but is a prefix with a row of the form
// "Step {} ({}): {}" before a text with a row: the two composed. Empty when no such split has rows.
std::optional<std::string_view> french_after_prefix(std::string_view key);
// The French of a key that has no row of its own but is a text with a row followed by a told
// place with a row of the form "{} at line {}, column {}" or "{} (page {})": the two composed.
// Empty when none.
std::optional<std::string_view> french_before_suffix(std::string_view key);
// The French of a key that has no row of its own but is texts with rows told one after another,
// "; " between them: each in its place. Empty when one of them has none.
std::optional<std::string_view> french_list(std::string_view key);

// The toolkit's translation hook: French while `french_flag` is set (a miss logged), else the
// English table's entry (none).
std::optional<std::string_view> translate(std::string_view key);

// The most texts the pool keeps.
inline constexpr std::size_t INTERN_LIMIT = 8192;
// Keeps a composed text for the life of the process: the same view for equal texts; none once
// the pool is full.
std::optional<std::string_view> intern(std::string text);

// Records a text without translation in the miss log, once per key per process. Never fails.
void log_miss(std::string_view key);
// Tests: the miss log's file, instead of `QDRL_I18N_MISSES`, with the set of logged keys
// emptied.
void set_miss_log_path_for_tests(std::optional<std::string> path);

// A workspace's shown name: the built-in ones translated, a user's own unchanged.
std::string_view workspace_name(std::string_view language, std::string_view name);

}  // namespace brivane::ui::i18n

namespace brivane::ui::kit::translate {

// The toolkit's translation hook: a text in, its translation out (none: shown as it is).
using Hook = std::optional<std::string_view> (*)(std::string_view);

// Installs the hook (the frame logic does so on the first frame).
void install(Hook hook);
// The text a widget or the painter lays out: the hook's translation when it gives one, else
// the text itself. The slot's lock is held only while the hook is copied out.
std::string owned(std::string text);

// While one lives on this thread, the toolkit lays texts out as they are, never through the hook:
// data (swatch, style, layer, axis, font and file names, the document's own text) and texts
// already in the interface language. The widget log marks what is logged meanwhile as such.
class AsIs {
public:
    AsIs();
    ~AsIs();
    AsIs(const AsIs&) = delete;
    AsIs& operator=(const AsIs&) = delete;
};
// Whether an `AsIs` lives on this thread.
bool as_is();
// Whether `text` is laid out as it is: inside an `AsIs`, or a text the fill helper or the
// lookup's fallbacks made (already in the interface language).
bool shown_as_is(std::string_view text);

}  // namespace brivane::ui::kit::translate
