#pragma once
// Templates made from other texts: one told where it happened ("line {}: " before what went
// wrong), kept as one template so that the interface translates it whole, the inner text's own
// words included; and a finished text taken as a template of its own.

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

}  // namespace brivane::engine
