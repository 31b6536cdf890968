#pragma once
// A session with one open document for the object commands' tests, and ways to put items into
// it directly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"

namespace brivane::engine::testing {

struct ObjectSession : ::testing::Test {
    Session s;
    DocState* st = nullptr;

    explicit ObjectSession(std::uint64_t pages = 1) {
        s.add_document(DocState::new_(document(pages)));
        st = s.active_state();
    }

    // Changes the current snapshot in place of a command (no undo step).
    template <class F>
    auto change(F&& f) {
        doc::Document d = st->doc->clone();
        auto out = f(d);
        st->doc = std::make_shared<const doc::Document>(std::move(d));
        return out;
    }
    // A rectangle path `r` with transform `xf` on top of document spread `spread`.
    doc::ItemId add(geom::Rect r = {0, 0, 100, 50}, geom::Affine xf = {}, std::uint64_t spread = 0) {
        return change([&](doc::Document& d) {
            const doc::ItemId id = add_box(d, spread, r);
            d.item_mut(id)->xf = xf;
            return id;
        });
    }
    // A group of the listed top-level items of spread 0, in their order, with transform `xf`,
    // on top of the spread.
    doc::ItemId group_of(std::vector<doc::ItemId> members, geom::Affine xf = {}) {
        return change([&](doc::Document& d) {
            doc::Content::Group g;
            for (doc::ItemId m : members) g.items.push_back(*d.remove_item(m));
            const doc::ItemId id{++d.nextId};
            doc::Item item = doc::Item::new_(id, d.layers.front().id, doc::Shape::Group, {});
            item.xf = xf;
            item.content = doc::Content(std::move(g));
            return *d.insert_item(doc::SpreadRef::doc(0), std::move(item));
        });
    }
    const doc::Item& item(doc::ItemId id) const { return *st->doc->item(id); }
    // The top-level ids of document spread `spread`, back to front.
    std::vector<doc::ItemId> order(std::uint64_t spread = 0) const {
        std::vector<doc::ItemId> out;
        for (const auto& i : st->doc->spreads[spread]->items) out.push_back(i->id);
        return out;
    }
    void select(std::vector<doc::ItemId> ids) {
        st->selection = doc::Selection{};
        st->selection.items = std::move(ids);
    }
    EngineResult<json::Value> run(std::string_view id, const json::Value& p = json::Value::object()) {
        return s.execute(id, p);
    }
    std::string error(std::string_view id, const json::Value& p = json::Value::object()) {
        auto r = run(id, p);
        return r ? "(ok) " + r->dump() : r.error().message();
    }
    std::vector<std::string> undo_labels() const {
        std::vector<std::string> out;
        for (const auto& e : st->history.undo) out.push_back(e.label);
        return out;
    }
};

inline json::Value ids(std::initializer_list<doc::ItemId> list) {
    json::Value out = json::Value::array();
    for (doc::ItemId id : list) out.push_back(id.value);
    return out;
}

}  // namespace brivane::engine::testing
