/*
 * Resolves ink aliases to the ink that prints, and reads document settings over preset defaults.
 */
#include "doc/settings.h"

#include <algorithm>

#include "json/record.h"

namespace brivane::doc {

std::pair<std::string, bool> InkManager::resolve(std::string_view name) const {
    std::string_view current = name;
    // A cycle ends by count: with A to B and B to A, eight steps lead from A back to A.
    for (int step = 0; step < MAX_ALIAS_STEPS; ++step) {
        const auto alias = std::ranges::find_if(aliases, [&](const InkAlias& a) { return a[0] == current; });
        if (alias == aliases.end() || (*alias)[1] == current) break;
        current = (*alias)[1];
    }
    // The final ink decides, not `name`: with A aliased to B and only A in `toProcess`, the result
    // is B and false.
    const bool process = allToProcess || std::ranges::find(toProcess, current) != toProcess.end();
    return {std::string(current), process};
}

}  // namespace brivane::doc

namespace brivane::json {

Status Codec<doc::DocSettings>::read(const Value& v, doc::DocSettings& out, ReadMode m) {
    // Drops earlier contents so absent keys cannot keep them; `out` is therefore overwritten even
    // when reading fails.
    out = doc::DocSettings{};
    out.glyphFallback = true;  // what an absent key means
    return read_record(v, out, m, "struct DocSettings");
}

void Codec<doc::DocSettings>::write(const doc::DocSettings& x, Sink& s) {
    s.begin_object();
    RecordInfo<doc::DocSettings>::write_fields(x, s);
    s.end_object();
}

}  // namespace brivane::json

namespace brivane::json {

template struct Codec<doc::BaselineGrid>;
template struct Codec<doc::DocumentGrid>;
template struct Codec<doc::AdvancedType>;
template struct Codec<doc::NumberedList>;
template struct Codec<doc::Layer>;
template struct Codec<doc::InkManager>;

}  // namespace brivane::json
