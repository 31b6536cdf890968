// The spelling family's rows: so far the hyphenation exceptions of the document, words it
// hyphenates only at their tildes ("ex~am~ple") or never (a word without a tilde).

#include <algorithm>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/text.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::spelling {

namespace {

// An entry's key, and a word's: without its tildes, lower-cased.
std::string exception_key(std::string_view word) {
    std::string bare;
    bare.reserve(word.size());
    for (const char c : word)
        if (c != '~') bare.push_back(c);
    return doc::text::lower(bare);
}

void remove_key(std::vector<std::string>& list, const std::string& key) {
    std::erase_if(list, [&](const std::string& entry) { return exception_key(entry) == key; });
}

EngineResult<json::Value> add_exception(Session& session, const json::Value& params) {
    const std::string word(json::utf8::trim(str_param(params, "word").value_or("")));
    const std::string key = exception_key(word);
    if (key.empty()) return std::unexpected(bad("hyphenation.addException", "missing word"));
    if (!json::utf8::valid(word)) return std::unexpected(bad("hyphenation.addException", "word is not valid UTF-8"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        remove_key(d.hyphenationExceptions, key);
        d.hyphenationExceptions.push_back(word);
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> remove_exception(Session& session, const json::Value& params) {
    const std::string key = exception_key(str_param(params, "word").value_or(""));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        remove_key(d.hyphenationExceptions, key);
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> list_exceptions(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const std::string& entry : s->doc->hyphenationExceptions) out.push_back(entry);
    return out;
}

}  // namespace

// The family's rows in table order; the spelling rows around the three hyphenation rows join
// them at their places (`spelling.check` first, the user-dictionary rows after).
Rows specs() {
    return {
        {.id = "hyphenation.addException",
         .label = "Add Hyphenation Exception",
         .menu = {"Edit", "Spelling", "User Dictionary"},
         .params = "{word: \"ex~am~ple\" (breaks only at ~) or a word with no ~ (never hyphenated)}",
         .enabled = has_doc,
         .run = add_exception,
         .logged = true,
         .edits = true},
        {.id = "hyphenation.removeException",
         .label = "Remove Hyphenation Exception",
         .params = "{word} (with or without ~)",
         .enabled = has_doc,
         .run = remove_exception,
         .logged = true,
         .edits = true},
        {.id = "hyphenation.list",
         .label = "Hyphenation Exceptions",
         .params = "{} → [word]",
         .enabled = has_doc,
         .run = list_exceptions},
    };
}

}  // namespace brivane::engine::cmd::spelling
