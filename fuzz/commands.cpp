// Command parameters from outside (scripts, automation clients) on a small document: the input
// is a JSON array of steps, each [command id, params]; the steps run through `Session::execute`,
// limited to the object, page, layer, guide, liquid-layout, parent-override, anchored-object and
// type-on-a-path commands, the selection, clipboard and history commands, so that none touches
// files. Whatever they answer, the document stays consistent and the file writer accepts it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "fuzz/check.h"
#include "geom/shapes.h"
#include "json/parse.h"
#include "json/record.h"

namespace fuzz_commands {

using namespace brivane;
using brivane::fuzz::check;

namespace {

// Two spreads; on the first a rectangle, a rotated oval, a group of two rectangles and a text
// frame; on the second one rectangle; a locked, labelled rectangle on the parent spread.
doc::Document seeded() {
    doc::NewDocument nd;
    nd.pages = 2;
    nd.facingPages = false;
    doc::Document d = doc::Document::new_(nd);
    // Items from 101 on, whatever the new document took, so that seeds can name them: 101 the
    // rectangle, 102 the oval, 103 and 104 the members of group 105, 106 the text frame (story
    // 107), 108 the rectangle on spread 1, 109 the one on the parent spread.
    d.nextId = std::max<std::uint64_t>(d.nextId, 100);
    const doc::LayerId layer = d.layers.front().id;
    auto add = [&](doc::SpreadRef at, doc::Shape shape, geom::Rect r, geom::Affine xf = {}) {
        doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, layer, shape,
                                         shape == doc::Shape::Oval ? geom::shapes::ellipse(r) : geom::shapes::rectangle(r));
        item.xf = xf;
        item.stroke = doc::Stroke::default_();
        return *d.insert_item(at, std::move(item));
    };
    add(doc::SpreadRef::doc(0), doc::Shape::Rectangle, {10, 10, 110, 60});
    add(doc::SpreadRef::doc(0), doc::Shape::Oval, {0, 0, 40, 20}, {0.8, 0.6, -0.6, 0.8, 200, 100});
    const doc::ItemId a = add(doc::SpreadRef::doc(0), doc::Shape::Rectangle, {0, 0, 10, 10});
    const doc::ItemId b = add(doc::SpreadRef::doc(0), doc::Shape::Rectangle, {20, 0, 30, 10});
    doc::Content::Group members;
    members.items.push_back(*d.remove_item(a));
    members.items.push_back(*d.remove_item(b));
    doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Group, {});
    group.xf = geom::Affine::translate({300, 300});
    group.content = doc::Content(std::move(members));
    (void)d.insert_item(doc::SpreadRef::doc(0), std::move(group));
    (void)d.add_text_frame(doc::SpreadRef::doc(0), {50, 400, 250, 500}, layer, "text in a frame", {});
    add(doc::SpreadRef::doc(1), doc::Shape::Rectangle, {0, 0, 50, 50});
    const doc::ItemId parent = add(doc::SpreadRef::parent(0), doc::Shape::Rectangle, {0, 0, 5, 5});
    d.item_mut(parent)->locked = true;
    d.item_mut(parent)->label = "on the parent";
    return d;
}

bool allowed(std::string_view id) {
    for (const auto& row : engine::cmd::object::specs())
        if (row.id == id) return true;
    for (const auto& row : engine::cmd::layout::specs())
        if (row.id == id) return true;
    for (const auto& row : engine::cmd::guides::specs())
        if (row.id == id) return true;
    for (const auto& row : engine::cmd::liquid::specs())
        if (row.id == id) return true;
    for (const auto& row : engine::cmd::anchored::specs())
        if (row.id == id) return true;
    for (const std::string_view clip : {"edit.copy", "edit.cut", "edit.paste", "edit.pasteInto", "edit.pasteInPlace",
                                        "edit.pasteWithoutFormatting", "edit.duplicate", "edit.clear", "text.select"})
        if (id == clip) return true;
    return id.starts_with("select.") || id == "object.convertShape" || id == "layout.overrideParentItems" ||
           id == "layout.removeOverrides" || id == "layout.detachAll" || id == "selection.set" || id == "edit.undo" ||
           id == "edit.redo" || id == "edit.deselectAll" || id == "edit.selectAll" || id == "type.onPath" ||
           id == "type.pathOptions";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto steps = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!steps || !steps->is_array()) return 0;
    engine::Session session;
    session.add_document(engine::DocState::new_(seeded()));
    std::size_t ran = 0;
    for (const json::Value& step : *steps) {
        if (!step.is_array() || step.size() != 2 || !step[0].is_string()) continue;
        const std::string id = step[0].get<std::string>();
        if (!allowed(id) || ++ran > 64) continue;
        auto result = session.execute(id, step[1]);
        if (!result) check(!result.error().message().empty(), "an error without a message", id);
        const engine::DocState* state = session.active_state();
        check(state != nullptr, "the document went away", id);
        const auto consistent = state->doc->check();
        check(consistent.has_value(), "the document is inconsistent after", id + " " + step[1].dump());
    }
    const auto written = json::to_file_text(*session.active_state()->doc);
    check(written.has_value(), "the file writer refused the result", steps->dump());
    return 0;
}

}  // namespace fuzz_commands
