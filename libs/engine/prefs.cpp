/*
 * Carries the preferences record between memory and JSON through the shared codec, which works
 * from the field table in `Prefs`, and supplies the autocorrect list's own codec and starting
 * pairs. Bytes are parsed strictly to a value first and then take the same path as a value handed
 * in directly, so both ways in apply the same field rules. Failures come back in the result.
 */
#include "engine/prefs.h"

#include <array>

#include "json/record.h"

namespace brivane::engine {

struct WordPairsCodec {
    static json::Status read(const json::Value& v, std::vector<WordPair>& out, json::ReadMode m) {
        if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
        // The pairs are gathered aside and moved to `out` only once all have been read, so a bad
        // pair leaves the caller's list as it was.
        std::vector<WordPair> pairs;
        pairs.reserve(v.size());
        for (const json::Value& e : v) {
            std::array<std::string, 2> two;
            if (auto st = json::TupleCodec::read(e, two, m); !st) return st;
            pairs.emplace_back(std::move(two[0]), std::move(two[1]));
        }
        out = std::move(pairs);
        return {};
    }
    static void write(const std::vector<WordPair>& v, json::Sink& s) {
        s.begin_array();
        for (const auto& [typed, replacement] : v) {
            s.begin_array();
            s.string(typed);
            s.string(replacement);
            s.end_array();
        }
        s.end_array();
    }
};

std::vector<WordPair> default_autocorrect() {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> pairs{{
        {"teh", "the"},
        {"adn", "and"},
        {"taht", "that"},
        {"recieve", "receive"},
        {"seperate", "separate"},
        {"occured", "occurred"},
        {"untill", "until"},
        {"wich", "which"},
        {"becuase", "because"},
        {"definately", "definitely"},
        {"thier", "their"},
        {"alot", "a lot"},
    }};
    std::vector<WordPair> out;
    out.reserve(pairs.size());
    for (const auto& [typed, replacement] : pairs) out.emplace_back(std::string(typed), std::string(replacement));
    return out;
}

json::Value Prefs::to_value() const { return json::to_value(*this); }

std::string Prefs::to_pretty_text() const {
    json::TextSink sink(json::TextSink::Style::pretty);
    json::write_to(*this, sink);
    return std::move(sink).take_text();
}

json::Result<Prefs> Prefs::from_value(const json::Value& v) { return json::from_value<Prefs>(v); }

json::Result<Prefs> Prefs::from_bytes(std::string_view bytes) {
    auto v = json::parse_strict(bytes);
    if (!v) return std::unexpected(std::move(v.error()));
    return from_value(*v);
}

}  // namespace brivane::engine

namespace brivane::json {

// The header declares this instantiation `extern`, so this is the definition that the files
// including it link against.
template struct Codec<engine::Prefs>;

}  // namespace brivane::json
