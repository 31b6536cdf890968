#include "doc/reading_order.h"

#include <algorithm>

#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/story.h"
#include "geom/primitives.h"

namespace brivane::doc {

namespace {

// The wanted item ids, each with a slot of its own (repeated ids share one): an open-addressed
// table probed once per item of the walk, so the walk costs little more than the visit itself.
class Wanted {
public:
    static constexpr size_t NONE = static_cast<size_t>(-1);

    explicit Wanted(std::span<const ItemId> ids) {
        size_t capacity = 16;
        shift_ = 60;
        while (capacity < ids.size() * 2) {
            capacity <<= 1;
            --shift_;
        }
        entries_.assign(capacity, Entry{});
        slot_of_.reserve(ids.size());
        for (ItemId id : ids) slot_of_.push_back(insert(id.value));
    }

    size_t find(uint64_t id) const {
        const size_t mask = entries_.size() - 1;
        for (size_t i = hash(id);; i = (i + 1) & mask) {
            const Entry& e = entries_[i];
            if (e.slot == NONE || e.id == id) return e.slot;
        }
    }
    size_t slots() const { return slots_; }
    // The slot of the k-th id given.
    size_t slot_of(size_t k) const { return slot_of_[k]; }

private:
    struct Entry {
        uint64_t id = 0;
        size_t slot = NONE;
    };

    size_t hash(uint64_t id) const { return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> shift_); }

    size_t insert(uint64_t id) {
        const size_t mask = entries_.size() - 1;
        for (size_t i = hash(id);; i = (i + 1) & mask) {
            Entry& e = entries_[i];
            if (e.slot == NONE) {
                e = Entry{id, slots_++};
                return e.slot;
            }
            if (e.id == id) return e.slot;
        }
    }

    std::vector<Entry> entries_;
    std::vector<size_t> slot_of_;
    size_t slots_ = 0;
    int shift_ = 60;
};

// One walk over the item trees, pre-order, each group's members in its item space.
struct PageWalk {
    const Wanted& wanted;
    std::vector<uint64_t>& page_of_slot;
    size_t left;  // slots still without a page
    const Spread* spread = nullptr;
    uint64_t base = 0;  // pages of the spreads before

    // False once every slot has its page.
    bool visit(std::span<const Shared<Item>> items, const geom::Affine* outer) {
        for (const Shared<Item>& ref : items) {
            const Item& item = *ref;
            const size_t slot = wanted.find(item.id.value);
            if (slot != Wanted::NONE && page_of_slot[slot] == NO_PAGE) {
                page_of_slot[slot] = page_of(item, outer);
                if (--left == 0) return false;
            }
            if (const Content::Group* g = item.content.group(); g && !g->items.empty()) {
                const geom::Affine inner = outer ? *outer * item.xf : item.xf;
                if (!visit(g->items, &inner)) return false;
            }
        }
        return true;
    }

    // The page under the centre of the item's box in spread coordinates (see Spread::page_of).
    uint64_t page_of(const Item& item, const geom::Affine* outer) const {
        const auto index = spread->page_of(item, outer);
        return base + (index ? *index : 0);
    }
};

}  // namespace

std::vector<uint64_t> item_pages(const SpreadList& spreads, std::span<const ItemId> items) {
    const Wanted wanted(items);
    std::vector<uint64_t> page_of_slot(wanted.slots(), NO_PAGE);
    PageWalk walk{wanted, page_of_slot, wanted.slots()};
    for (const Shared<Spread>& spread : spreads) {
        if (walk.left == 0) break;
        walk.spread = spread.get();
        if (!walk.visit(spread->items, nullptr)) break;
        walk.base += spread->pages.size();
    }
    std::vector<uint64_t> pages(items.size());
    for (size_t k = 0; k < items.size(); ++k) pages[k] = page_of_slot[wanted.slot_of(k)];
    return pages;
}

std::vector<ReadingKey> reading_keys(const SpreadList& spreads, std::span<const Story* const> stories) {
    std::vector<ItemId> first_frames;
    std::vector<size_t> framed;  // indices of the stories with a frame
    for (size_t k = 0; k < stories.size(); ++k) {
        if (stories[k]->frames.empty()) continue;
        first_frames.push_back(stories[k]->frames.front());
        framed.push_back(k);
    }
    const std::vector<uint64_t> pages = item_pages(spreads, first_frames);
    std::vector<ReadingKey> keys(stories.size());
    for (size_t k = 0; k < stories.size(); ++k) keys[k].story = stories[k]->id;
    for (size_t j = 0; j < framed.size(); ++j) keys[framed[j]].page = pages[j];
    return keys;
}

std::vector<const Story*> in_reading_order(const SpreadList& spreads,
                                           std::vector<const Story*> stories) {
    const std::vector<ReadingKey> keys = reading_keys(spreads, stories);
    std::vector<size_t> order(stories.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<const Story*> sorted;
    sorted.reserve(order.size());
    for (size_t k : order) sorted.push_back(stories[k]);
    return sorted;
}

}  // namespace brivane::doc
