#pragma once
// The Links panel: the document's linked stories (with Update when out of date) and its placed
// graphics with status, page and resolution, and the actions on the chosen graphic: relink, go
// to, update, embed, edit in another application, relink a whole folder. The graphics list is
// asked of the engine at most twice a second while the document and its revision stay the
// same; the chosen graphic is kept in the toolkit's memory.
//
// Bad input: a relink to a file that is not an image, or to a vanished folder, shows the
// engine's error as the status text and keeps the old link; a cancelled picker does nothing.

#include <optional>
#include <string>

#include "json/value.h"
#include "ui/kit/painter.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// What a status cell shows: the English text and its colour (none: the muted colour).
struct LinkCell {
    std::string text;
    std::optional<kit::Rgba> colour;
    bool operator==(const LinkCell&) const = default;
};
// The status cell of a link entry's "status".
LinkCell link_status(const json::Value& entry);
// The uses cell in `language` ("" English): "unused", or the first use's page ("PB" without
// one), " · N ppi" when its "ppi" is a number, " (+k)" for k further uses, each told through its
// template; amber when that ppi is below 150.
LinkCell link_uses(const json::Value& entry, std::string_view language = "");

void links_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
