#pragma once
// Templates made from other texts: one told where it happened ("line {}: " before what went
// wrong), kept as one template so that the interface translates it whole, the inner text's own
// words included; and a finished text taken as a template of its own.

#include <optional>
#include <string_view>

#include "engine/error.h"

namespace brivane::engine {

// A text made elsewhere (a reader's message, a text kept with the document) as a template of
// its own, told as the whole sentence it is; one with braces in it is a value, so that its text
// stays exactly as it was.
inline Said plain(std::string text) {
    if (text.find_first_of("{}") != std::string::npos) return said("{}", text);
    return Said{std::move(text), {}};
}

// `prefix` and `inner` as one template, their values in order.
inline Said prefixed(Said prefix, const Said& inner) {
    // The forms follow their values: kept when either side has any.
    if (!prefix.forms.empty() || !inner.forms.empty()) {
        prefix.forms.resize(prefix.args.size(), Said::Form::Data);
        for (std::size_t i = 0; i < inner.args.size(); ++i) prefix.forms.push_back(inner.form(i));
    }
    prefix.key += inner.key;
    prefix.args.insert(prefix.args.end(), inner.args.begin(), inner.args.end());
    return prefix;
}

// `text` told back as the template `key` and the values that fill it to make it, when it is one
// the template makes: each value the shortest after which the template's next words follow.
// None when it is not, or when `key` has braces other than its "{}" places.
inline std::optional<Said> said_back(std::string_view text, std::string_view key) {
    std::vector<std::string_view> words;  // the template's texts around its places
    for (std::size_t from = 0;;) {
        const std::size_t at = key.find("{}", from);
        const std::string_view word =
            key.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (word.find_first_of("{}") != std::string_view::npos) return std::nullopt;
        words.push_back(word);
        if (at == std::string_view::npos) break;
        from = at + 2;
    }
    const std::string_view first = words.front(), last = words.back();
    if (words.size() == 1) {
        if (text != key) return std::nullopt;
        return Said{std::string(key), {}};
    }
    if (text.size() < first.size() + last.size() || !text.starts_with(first) || !text.ends_with(last))
        return std::nullopt;
    const std::string_view inner = text.substr(first.size(), text.size() - first.size() - last.size());
    Said out{std::string(key), {}};
    std::size_t pos = 0;
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        const std::size_t at = inner.find(words[i], pos);
        if (at == std::string_view::npos) return std::nullopt;
        out.args.emplace_back(inner.substr(pos, at - pos));
        pos = at + words[i].size();
    }
    out.args.emplace_back(inner.substr(pos));
    return out;
}

}  // namespace brivane::engine
