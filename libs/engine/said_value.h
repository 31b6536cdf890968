#pragma once
// A said text as results carry it beside its English text, for the interface to translate:
// {"key": template, "args": [values], "forms"?: ["data" | "decimal" | "text" | "code", …]}, the forms only
// when a value is not plain data.

#include <optional>

#include "engine/error.h"
#include "json/value.h"
#include "pkg/warning.h"

namespace brivane::format {
class FormatError;
}

namespace brivane::engine {

json::Value said_value(const Said& said);
// The members `said_value` writes, added to `into` (an object).
void add_said(json::Value& into, const Said& said);
// The said text an object holds ({key, args, forms?}); none when it has no template or its values
// are not all texts. Unknown forms are data.
std::optional<Said> said_of(const json::Value& value);

// The format library's error told the same way: a failed file operation as "{}: {}", its path and
// its cause (translated), any other error as its text.
Said said_from(const format::FormatError& error);
// A reader's or writer's template and values (its values all data).
Said said_from(const pkg::Warning& warning);

}  // namespace brivane::engine
