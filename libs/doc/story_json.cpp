// The JSON forms of a story's records. Every reader of a story goes through these
// definitions, so the recursive codec (story, table, cell, story; story, note, story) is
// instantiated once.

#include "doc/story.h"

#include <algorithm>
#include <vector>

#include "doc/anchored.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/page.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "json/record.h"

namespace brivane::json {

namespace {

template <class T>
void write_record(const T& x, Sink& s) {
    s.begin_object();
    RecordInfo<T>::write_fields(x, s);
    s.end_object();
}

}  // namespace

// The text and the lists read whole and are cut into chunks; written chunk by chunk, so that
// writing a story never joins its text.
Status Codec<doc::StoryText>::read(const Value& v, doc::StoryText& out, ReadMode m) {
    std::string text;
    if (auto st = Codec<std::string>::read(v, text, m); !st) return st;
    out = text;
    return {};
}
void Codec<doc::StoryText>::write(const doc::StoryText& t, Sink& s) {
    std::vector<std::string_view> pieces;
    t.for_each_view([&](std::string_view v) { pieces.push_back(v); });
    s.string_pieces(pieces);
}

template <class T, std::size_t N>
Status Codec<doc::SharedList<T, N>>::read(const Value& v, doc::SharedList<T, N>& out, ReadMode m) {
    std::vector<T> items;
    if (auto st = Codec<std::vector<T>>::read(v, items, m); !st) return st;
    out = items;
    return {};
}

template <class T, std::size_t N>
void Codec<doc::SharedList<T, N>>::write(const doc::SharedList<T, N>& l, Sink& s) {
    s.begin_array();
    l.for_each_span([&](std::span<const T> span) {
        for (const T& x : span) Codec<T>::write(x, s);
    });
    s.end_array();
}

template struct Codec<doc::ParaList>;
template struct Codec<doc::RunList>;
template struct Codec<doc::SideList<doc::Footnote>>;
template struct Codec<doc::SideList<doc::TextAnchor>>;
template struct Codec<doc::SideList<doc::CrossRef>>;
template struct Codec<doc::SideList<doc::IndexRef>>;
template struct Codec<doc::SideList<doc::AnchoredObject>>;
template struct Codec<doc::SideList<doc::EditorialNote>>;
template struct Codec<doc::SpreadList>;

Status Codec<doc::ParaFormat>::read(const Value& v, doc::ParaFormat& out, ReadMode m) {
    return read_record(v, out, m, "struct ParaFormat");
}
void Codec<doc::ParaFormat>::write(const doc::ParaFormat& f, Sink& s) { write_record(f, s); }

Status Codec<doc::CharFormat>::read(const Value& v, doc::CharFormat& out, ReadMode m) {
    return read_record(v, out, m, "struct CharFormat");
}
void Codec<doc::CharFormat>::write(const doc::CharFormat& f, Sink& s) { write_record(f, s); }

// One flat object: `len` is the run's, every other key is offered to its format.
Status Codec<doc::CharRun>::read(const Value& v, doc::CharRun& out, ReadMode m) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct CharRun"));
    const auto len = v.find("len");
    if (len == v.end()) return std::unexpected(missing_field("len"));
    if (auto st = Codec<size_t>::read(*len, out.len, m); !st) return st;
    return read_record(v, out.format, m, "struct CharFormat");
}
void Codec<doc::CharRun>::write(const doc::CharRun& r, Sink& s) {
    s.begin_object();
    s.key("len");
    s.uinteger(r.len);
    RecordInfo<doc::CharFormat>::write_fields(r.format, s);
    s.end_object();
}

Status Codec<doc::Story>::read(const Value& v, doc::Story& out, ReadMode m) {
    return read_record(v, out, m, "struct Story");
}
void Codec<doc::Story>::write(const doc::Story& story, Sink& s) { write_record(story, s); }

Status Codec<doc::Footnote>::read(const Value& v, doc::Footnote& out, ReadMode m) {
    return read_record(v, out, m, "struct Footnote");
}
void Codec<doc::Footnote>::write(const doc::Footnote& n, Sink& s) { write_record(n, s); }

Status Codec<doc::Cell>::read(const Value& v, doc::Cell& out, ReadMode m) {
    return read_record(v, out, m, "struct Cell");
}
void Codec<doc::Cell>::write(const doc::Cell& c, Sink& s) { write_record(c, s); }

Status Codec<doc::CellStory>::read(const Value& v, doc::CellStory& out, ReadMode m) {
    doc::Story story = out.get();
    if (auto st = read_record(v, story, m, "struct Story"); !st) return st;
    out = std::move(story);
    return {};
}
void Codec<doc::CellStory>::write(const doc::CellStory& t, Sink& s) { write_record(t.get(), s); }

namespace {

// A cell story holding nothing but its one paragraph format and its one empty run.
bool blank_story(const doc::Story& s) {
    return s.text.empty() && s.paras.size() == 1 && s.chars.size() == 1 && !s.may_hold_anchors() && s.xrefs.empty() &&
           s.indexRefs.empty() && s.objects.empty() && s.editorial.empty() && s.frames.empty() && !s.link;
}

bool same_blank(const doc::Story& a, const doc::Story& b) {
    return a.id == b.id && a.direction == b.direction && a.vertical == b.vertical && a.rev == b.rev &&
           a.paras[0] == b.paras[0] && a.chars[0] == b.chars[0];
}

}  // namespace

Status Codec<doc::Table>::read(const Value& v, doc::Table& out, ReadMode m) {
    if (auto st = read_record(v, out, m, "struct Table"); !st) return st;
    // Blank cells read alike share one story, as the empty cells of a placed sheet did when the
    // file was written; a few kinds are looked for, the others keep their own.
    constexpr std::size_t KINDS = 4;
    std::vector<doc::CellStory> kinds;
    for (doc::Cell& cell : out.cells) {
        if (!blank_story(cell.text)) continue;
        const auto same = std::ranges::find_if(kinds, [&](const doc::CellStory& k) { return same_blank(k, cell.text); });
        if (same != kinds.end()) cell.text = *same;
        else if (kinds.size() < KINDS) kinds.push_back(cell.text);
    }
    return {};
}
void Codec<doc::Table>::write(const doc::Table& t, Sink& s) { write_record(t, s); }

}  // namespace brivane::json

namespace brivane::doc {

json::Status StoryLinkCodec::read(const json::Value& v, std::optional<StoryLink>& out, json::ReadMode m) {
    constexpr std::string_view expected = "a tuple of size 2";
    if (v.is_null()) {
        out.reset();
        return {};
    }
    if (!v.is_array()) return std::unexpected(json::invalid_type(v, expected));
    if (v.size() < 2) return std::unexpected(json::invalid_length(v.size(), expected));
    if (v.size() > 2) return std::unexpected(json::invalid_length(v.size(), "fewer elements in array"));
    StoryLink link;
    if (auto st = json::Codec<StoryId>::read(v[0], link.first, m); !st) return st;
    if (auto st = json::Codec<uint64_t>::read(v[1], link.second, m); !st) return st;
    out = link;
    return {};
}

void StoryLinkCodec::write(const std::optional<StoryLink>& link, json::Sink& s) {
    if (!link) {
        s.null();
        return;
    }
    s.begin_array();
    s.uinteger(link->first.value);
    s.uinteger(link->second);
    s.end_array();
}

}  // namespace brivane::doc
