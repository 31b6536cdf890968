#pragma once
// Identifiers of the document's objects, the spread address `SpreadRef`, and `DocError`, the
// document model's error type.
//
// Items, stories, layers, spreads, pages and assets are numbered from one document-wide
// counter, `nextId`, which holds the last number handed out: a new identifier is nextId + 1.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

// One identifier type per kind of object; the kinds never mix.
template <class Tag>
struct Id {
    uint64_t value = 0;
    static constexpr bool json_key_number = true;  // written as a decimal key in maps

    constexpr Id() = default;
    constexpr explicit Id(uint64_t v) : value(v) {}
    friend constexpr auto operator<=>(Id, Id) = default;
};

struct ItemTag {
    static constexpr std::string_view prefix = "i";
    static constexpr std::string_view debug_name = "ItemId";
};
struct StoryTag {
    static constexpr std::string_view prefix = "s";
    static constexpr std::string_view debug_name = "StoryId";
};
struct LayerTag {
    static constexpr std::string_view prefix = "l";
    static constexpr std::string_view debug_name = "LayerId";
};
struct SpreadTag {
    static constexpr std::string_view prefix = "sp";
    static constexpr std::string_view debug_name = "SpreadId";
};
struct PageTag {
    static constexpr std::string_view prefix = "p";
    static constexpr std::string_view debug_name = "PageId";
};
struct AssetTag {
    static constexpr std::string_view prefix = "";  // shown as the bare number
    static constexpr std::string_view debug_name = "AssetId";
};

using ItemId = Id<ItemTag>;
using StoryId = Id<StoryTag>;
using LayerId = Id<LayerTag>;
using SpreadId = Id<SpreadTag>;
using PageId = Id<PageTag>;
using AssetId = Id<AssetTag>;

// "i7" and "StoryId(7)": the texts of the two forms below, made out of line (with fmt, which
// the optimiser does not mistake for an overflow as it does std::to_string inlined here).
std::string id_text(std::string_view prefix, uint64_t value);
std::string id_debug_text(std::string_view debug_name, uint64_t value);

// Display form: i7, s9, l1, sp12, p3; an asset's bare number.
template <class Tag>
std::string to_string(Id<Tag> id) {
    return id_text(Tag::prefix, id.value);
}

// Debugging form: StoryId(7).
template <class Tag>
std::string debug_string(Id<Tag> id) {
    return id_debug_text(Tag::debug_name, id.value);
}

// The largest value the identifier counter may hold: identifiers stay exact in JSON numbers.
inline constexpr uint64_t MAX_NEXT_ID = uint64_t{1} << 53;

// Takes `count` new identifiers from the counter and returns the first; the others follow it.
inline uint64_t take_ids(uint64_t& nextId, uint64_t count = 1) {
    const uint64_t first = nextId + 1;
    nextId += count;
    return first;
}

// Where a spread lies: the document's spreads or its parent spreads, and the position there.
struct SpreadRef {
    enum class Kind { Doc, Parent };
    Kind kind = Kind::Doc;
    uint64_t index = 0;

    static constexpr SpreadRef doc(uint64_t i) { return {Kind::Doc, i}; }
    static constexpr SpreadRef parent(uint64_t i) { return {Kind::Parent, i}; }
    friend constexpr bool operator==(SpreadRef, SpreadRef) = default;
};

// Doc(3), Parent(0).
std::string debug_string(SpreadRef r);

// The document model's error.
class DocError {
public:
    struct NoSuchItem {
        ItemId id;
    };
    struct NoSuchStory {
        StoryId id;
    };
    struct NoSuchPage {
        uint64_t index;
    };
    struct NoSuchLayer {
        LayerId id;
    };
    struct Message {
        std::string text;
        // The template the text was filled from and its values, for a caller that tells it in
        // another language; an empty key when the text was made whole.
        std::string key;
        std::vector<std::string> args;
    };
    using Variant = std::variant<NoSuchItem, NoSuchStory, NoSuchPage, NoSuchLayer, Message>;

    DocError(Variant v) : v_(std::move(v)) {}
    static DocError message(std::string text) { return DocError(Message{std::move(text), {}, {}}); }
    // A message filled from template `key` ("no page {}") with `args`, which it keeps.
    static DocError message(std::string key, std::vector<std::string> args);

    const Variant& variant() const { return v_; }
    // "no such item i7", "no such page 4", or a message's text as it stands.
    std::string message() const;

private:
    Variant v_;
};

}  // namespace brivane::doc

template <class Tag>
struct std::hash<brivane::doc::Id<Tag>> {
    size_t operator()(brivane::doc::Id<Tag> id) const noexcept { return std::hash<uint64_t>{}(id.value); }
};

namespace brivane::json {

class Sink;
struct ReadMode;

// Identifiers are plain JSON numbers.
template <class Tag>
struct Codec<doc::Id<Tag>> {
    static Status read(const Value& v, doc::Id<Tag>& out, ReadMode m) {
        return Codec<decltype(out.value)>::read(v, out.value, m);
    }
    static void write(doc::Id<Tag> id, Sink& s) { Codec<decltype(id.value)>::write(id.value, s); }
};

// {"kind": "doc" | "parent", "index": n}, or ["parent", n].
template <>
struct Codec<doc::SpreadRef> {
    static Status read(const Value& v, doc::SpreadRef& out, ReadMode m);
    static void write(const doc::SpreadRef& r, Sink& s);
};

}  // namespace brivane::json
