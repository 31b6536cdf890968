#pragma once
// The translation layer: every interface text is written in English and shown through here.
// A compiled-in English-to-French table answers lookups, with fallbacks for texts it does not
// hold literally (a trailing colon, an ellipsis, a drop-down mark, two fixed sentence openings,
// a number with a unit word); texts the fallbacks compose are kept for the life of the process.
// Texts without a translation can be logged to the file `QDRL_I18N_MISSES` names.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

// The French text of a key, through the fallbacks; none when there is none.
std::optional<std::string_view> french_lookup(std::string_view key);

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

}  // namespace brivane::ui::kit::translate
