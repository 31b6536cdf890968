#pragma once
// The one open dialog: its id and a flat map from field name to value. The app object holds at
// most one, at run time only; opening one replaces the open one. Dialog bodies set a field by
// putting a value under its name.

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "json/value.h"

namespace brivane::ui {

struct Dialog {
    std::string id;
    std::map<std::string, json::Value, std::less<>> fields;

    // A dialog whose fields hold `initial` (an object; anything else gives none), nested objects
    // flattened to dotted names ("bleed.top").
    static Dialog make(std::string id, const json::Value& initial);
    // A field as text: a string as it is, another value in its compact JSON form, an absent
    // field as the empty text.
    std::string s(std::string_view name) const;
    // {"id": …, "fields": {…}}
    json::Value to_value() const;
    bool operator==(const Dialog&) const;
};

}  // namespace brivane::ui
