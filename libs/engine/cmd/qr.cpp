// QR-code objects: a few typed fields made into one payload text and drawn as a path item of
// dark-module runs, made at a rectangle, nested into an empty frame or re-encoded in place. A
// code is an ordinary path item; its alternative text "QR code: " + payload is what marks it.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "geom/qr.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::qr {

constexpr std::string_view ID = "object.qrCode";
constexpr std::string_view MARK = "QR code: ";

// The field as a trimmed text (missing or not a string: empty).
std::string field(const json::Value& params, std::string_view key) {
    return std::string(json::utf8::trim(str_param(params, key).value_or("")));
}

// The escaping of the e-mail and contact-card forms: backslashes doubled first, so that the
// backslashes put before ';', ':' and ',' stay single.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == ';' || c == ':' || c == ',') out += '\\';
        out += c;
    }
    return out;
}

// The payload the parameters describe.
EngineResult<std::string> encode(const json::Value& params) {
    std::string type = "url";
    if (const auto given = str_param(params, "type")) {
        static constexpr std::string_view TYPES[] = {"url", "text", "sms", "email", "vcard"};
        if (std::ranges::find(TYPES, *given) == std::end(TYPES))
            return std::unexpected(bad(ID, said("unknown type `{}` (url, text, sms, email, vcard)", *given)));
        type = *given;
    }
    std::string payload;
    if (type == "sms") {
        payload = fmt::format("SMSTO:{}:{}", field(params, "number"), field(params, "message"));
    } else if (type == "email") {
        payload = fmt::format("MATMSG:TO:{};SUB:{};BODY:{};;", escape(field(params, "to")),
                              escape(field(params, "subject")), escape(field(params, "body")));
    } else if (type == "vcard") {
        payload = fmt::format("MECARD:N:{};", escape(field(params, "name")));
        static constexpr std::pair<std::string_view, std::string_view> CONTACT[] = {
            {"org", "ORG"}, {"phone", "TEL"}, {"email", "EMAIL"}, {"url", "URL"}};
        for (const auto& [key, tag] : CONTACT) {
            const std::string value = field(params, key);
            if (!value.empty()) payload += fmt::format("{}:{};", tag, escape(value));
        }
        payload += ';';
    } else {
        payload = field(params, "content");
    }
    if (payload.empty()) return std::unexpected(bad(ID, "nothing to encode"));
    return payload;
}

// The code of `payload` drawn in `rect`, filled with the swatch `color`.
EngineResult<doc::Item> qr_item(doc::ItemId id, doc::LayerId layer, const std::string& payload, const geom::Rect& rect,
                                const std::string& color) {
    auto path = geom::qr::qr_path(payload, rect);
    if (!path) return std::unexpected(bad(ID, "too much content for a QR code"));
    doc::Item item = doc::Item::new_(id, layer, doc::Shape::Path, std::move(*path));
    item.fill = doc::Fill::of_swatch(color);
    item.altText = std::string(MARK) + payload;
    return item;
}

bool is_code(const doc::Item& item) { return item.altText.starts_with(MARK); }

// Re-encodes the code `item` in place: the same centre, the side grown by the quiet zone that
// the old payload's grid leaves around its dark modules. The dark modules span the whole n × n
// grid, so the square the old code was drawn in had the side s · (n + 4) / n; re-encoding the
// same payload gives the same code.
EngineResult<void> reencode(doc::Item& item, const std::string& payload, const std::string& color) {
    const geom::Rect box = item.path.bounds().value_or(geom::Rect{});
    const double s = std::max(box.width(), box.height());
    std::string_view old = item.altText;
    while (old.starts_with(MARK)) old.remove_prefix(MARK.size());
    const auto n = geom::qr::module_count(old);
    const double D = n ? double(*n) : 21.0;
    const double half = (s + 4.0 * s / D) / 2.0;
    const geom::Point c{(box.x0 + box.x1) / 2.0, (box.y0 + box.y1) / 2.0};
    auto made = qr_item(item.id, item.layer, payload, {c.x - half, c.y - half, c.x + half, c.y + half}, color);
    if (!made) return std::unexpected(made.error());
    item.path = std::move(made->path);
    item.fill = std::move(made->fill);
    item.altText = std::move(made->altText);
    return {};
}

EngineResult<json::Value> qr_code(Session& session, const json::Value& params) {
    auto payload = encode(params);
    if (!payload) return std::unexpected(payload.error());
    const std::string color = str_param(params, "color").value_or("[Black]");
    const std::optional<geom::Rect> rect = rect_param(params, "rect");
    const doc::SpreadRef spread = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::LayerId layer =
        state->active_layer.value_or(state->doc->layers.empty() ? doc::LayerId{} : state->doc->layers.front().id);
    const std::vector<doc::ItemId> selected = state->selection.items;

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!d.swatch(color)) return std::unexpected(bad(ID, said("no swatch `{}`", color)));
        doc::ItemId result;
        if (rect) {
            const doc::ItemId id{++d.nextId};
            auto item = qr_item(id, layer, *payload, *rect, color);
            if (!item) return std::unexpected(item.error());
            auto placed = d.insert_item(spread, std::move(*item));
            if (!placed) return std::unexpected(EngineError::from(placed.error()));
            result = id;
        } else {
            if (selected.empty()) return std::unexpected(bad(ID, "give `rect` or select a frame"));
            const doc::ItemId target = selected.front();
            const doc::Item* found = d.item(target);
            if (!found) return std::unexpected(bad(ID, "no such object"));
            if (is_code(*found)) {
                if (auto done = reencode(*d.item_mut(target), *payload, color); !done)
                    return std::unexpected(done.error());
            } else {
                const bool open = std::holds_alternative<doc::Content::Unassigned>(found->content.value) ||
                                  found->content.group();
                if (!open || found->shape == doc::Shape::Group)
                    return std::unexpected(bad(ID, "select an empty frame or a QR code: this frame already holds a picture or text"));
                const doc::ItemId id{++d.nextId};
                auto item = qr_item(id, found->layer, *payload, found->path.bounds().value_or(geom::Rect{}), color);
                if (!item) return std::unexpected(item.error());
                doc::Content::Group group;
                group.items.push_back(doc::make_shared_part<doc::Item>(std::move(*item)));
                d.item_mut(target)->content = std::move(group);
            }
            result = target;
        }
        sel = doc::Selection{};
        sel.items = {result};
        return json::Value{{"id", result.value}, {"content", *payload}};
    });
}

Rows specs() {
    return {
        {.id = "object.qrCode",
         .label = "Generate QR Code…",
         .menu = {"Object"},
         .params = "{type?: url|text|sms|email|vcard (default url), content?: text (url/text), number?: text, "
                   "message?: text, to?: text, subject?: text, body?: text, name?: text, phone?: text, email?: text, "
                   "org?: text, url?: text, color?: name (swatch, [Black]), rect?: [x0,y0,x1,y1] (new object; else into "
                   "the selected frame, or re-encode a selected code), spread?: n|{kind,index}} → {id, content}",
         .enabled = has_doc,
         .run = qr_code,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::qr
