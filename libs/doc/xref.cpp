/*
 * Finds the paragraph a cross-reference points at and builds the text the reference shows. A
 * reference holds only an anchor id: `locate_anchor` searches the stories, with their table cells
 * and notes, for it, and `xref_values` gathers what the format's blocks can yield there. Once the
 * caller has filled in the page name, `expand` merges these values into a definition, which
 * `definition_in` can first put into the document's language. `paragraph_anchor` works the other
 * way and gives a paragraph an anchor to refer to. Anchors, notes and their marks are matched by
 * position, so mark order and list order have to agree.
 */
#include "doc/xref.h"

#include <algorithm>
#include <array>
#include <utility>

#include "doc/attrs/numbering.h"
#include "doc/document.h"
#include "doc/language.h"
#include "doc/lists.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::doc::xref {

namespace utf8 = json::utf8;

namespace {

// The built-in formats by their English names and definitions, in their fixed order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> BUILT_IN{{
    {"Full Paragraph & Page Number", "\"<fullPara />\" on page <pageNum />"},
    {"Full Paragraph", "\"<fullPara />\""},
    {"Paragraph Text & Page Number", "\"<paraText />\" on page <pageNum />"},
    {"Paragraph Text", "\"<paraText />\""},
    {"Paragraph Number & Page Number", "<paraNum /> on page <pageNum />"},
    {"Paragraph Number", "<paraNum />"},
    {"Text Anchor Name & Page Number", "\"<txtAnchrName />\" on page <pageNum />"},
    {"Text Anchor Name", "\"<txtAnchrName />\""},
    {"Page Number", "page <pageNum />"},
    {"Partial Paragraph & Page Number", "\"<partialPara delim=\":\" includeDelim=\"false\" />\" on page <pageNum />"},
    {"Partial Paragraph", "\"<partialPara delim=\":\" includeDelim=\"false\" />\""},
}};

// The languages the program writes its texts in: a built-in format may bear its name in any.
constexpr std::array<std::string_view, 2> WRITTEN_IN{"en-US", "fr-FR"};

}  // namespace

// Names and definitions are both looked up by their English text, so rewording an entry of
// `BUILT_IN` also changes the key its translations are found under.
std::vector<XrefFormat> default_formats(std::string_view tag) {
    std::vector<XrefFormat> out;
    out.reserve(BUILT_IN.size());
    for (const auto& [name, definition] : BUILT_IN)
        out.push_back({std::string(generated_text(tag, name)), std::string(generated_text(tag, definition))});
    return out;
}

// The result views the static table, not the argument, so it stays valid after `name` is gone. The
// comparison is exact: a built-in format that has been renamed counts as the person's own.
std::optional<std::string_view> built_in_name(std::string_view name) {
    for (const auto& entry : BUILT_IN)
        for (std::string_view tag : WRITTEN_IN)
            if (generated_text(tag, entry.first) == name) return entry.first;
    return std::nullopt;
}

// A format of the person's own yields no name, and an empty optional never equals `english`, so it
// is passed over. The first match wins, and the pointer is into the caller's list, so it lasts
// only as long as that list is unchanged.
const XrefFormat* find_built_in(const std::vector<XrefFormat>& formats, std::string_view english) {
    for (const XrefFormat& f : formats)
        if (built_in_name(f.name) == english) return &f;
    return nullptr;
}

std::string_view definition_in(const XrefFormat& format, std::string_view tag) {
    const auto english = built_in_name(format.name);
    if (!english) return format.definition;
    // Always finds an entry, since `english` was itself taken from `BUILT_IN`; the dereferences
    // below rely on that.
    const auto entry = std::ranges::find(BUILT_IN, *english, &std::pair<std::string_view, std::string_view>::first);
    // The definition has to match this same entry in one of the written languages. A built-in
    // whose definition was edited, say to "p. <pageNum />", matches none and is shown as it stands
    // in every language.
    for (std::string_view written : WRITTEN_IN)
        if (generated_text(written, entry->second) == format.definition) return generated_text(tag, entry->second);
    return format.definition;
}

// For `partialPara delim=":"` and the name `delim`, the needle `delim="` is found at 12, the value
// starts at 19 and the quote at 20 ends it, giving ":". An empty value comes back as an empty
// string, which differs from none.
std::optional<std::string> attr(std::string_view tag, std::string_view name) {
    std::string needle(name);
    needle += "=\"";
    const size_t at = tag.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t start = at + needle.size();
    const size_t end = tag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(tag.substr(start, end - start));
}

namespace {

// The block's name: the first run of characters of the tag that holds no white space.
std::string_view block_name(std::string_view tag) {
    for (size_t i = 0; i < tag.size();) {
        const size_t at = i;
        if (utf8::is_white_space(utf8::next(tag, i))) return tag.substr(0, at);
    }
    return tag;
}

// Appends what the block yields; false for a tag that is not a block.
bool append_block(std::string& out, std::string_view tag, const XrefValues& v) {
    const std::string_view name = block_name(tag);
    if (name == "fullPara") {
        // With number "4." and text "Sizes" this gives "4. Sizes"; without a number the space is
        // left out too.
        if (!v.para_num.empty()) {
            out += v.para_num;
            out += ' ';
        }
        out += v.para_text;
    } else if (name == "paraText") {
        out += v.para_text;
    } else if (name == "paraNum") {
        out += v.para_num;
    } else if (name == "pageNum") {
        out += v.page_num;
    } else if (name == "chapNum") {
        out += v.chap_num;
    } else if (name == "fileName") {
        out += v.file_name;
    } else if (name == "txtAnchrName") {
        out += v.anchor_name;
    } else if (name == "partialPara") {
        const auto delim = attr(tag, "delim");
        // A missing, empty or unmatched delimiter selects the whole paragraph. With ":" and "Table
        // 3: Sizes" the match is at 7, giving "Table 3", or "Table 3:" when `includeDelim` is
        // "true".
        const size_t at = delim && !delim->empty() ? v.para_text.find(*delim) : std::string::npos;
        if (at == std::string::npos) {
            out += v.para_text;
        } else {
            out.append(v.para_text, 0, at);
            if (attr(tag, "includeDelim") == "true") out += *delim;
        }
    } else {
        // Nothing has been appended at this point, so `expand` can still write the tag out
        // literally.
        return false;
    }
    return true;
}

// Each straight double quote becomes an opening quote at the start or after white space, "("
// or "[", otherwise a closing one; the character before is the one written, not its
// replacement.
std::string curl_quotes(std::string_view text) {
    std::string out;
    // A curled quote takes three bytes instead of one, so the 8 spare bytes cover four quotes
    // before the string has to grow.
    out.reserve(text.size() + 8);
    char32_t before = utf8::INVALID;
    bool first = true;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t c = utf8::next(text, i);
        if (c == U'"') {
            const bool opening = first || before == U'(' || before == U'[' || utf8::is_white_space(before);
            out += opening ? "\xE2\x80\x9C" : "\xE2\x80\x9D";  // U+201C, U+201D
        } else {
            out.append(text, at, i - at);
        }
        // Keeps the straight quote itself, so in a text that is just two quotes, as from an empty
        // paragraph, the first opens and the second closes.
        before = c;
        first = false;
    }
    return out;
}

}  // namespace

std::string expand(std::string_view definition, const XrefValues& values) {
    std::string out;
    out.reserve(definition.size() + values.para_text.size());
    std::string_view rest = definition;
    while (true) {
        const size_t open = rest.find('<');
        if (open == std::string_view::npos) {
            out += rest;
            break;
        }
        // Text and values go to `out` and are never scanned again, so a "<" inside a paragraph's
        // text is not taken for a block.
        out += rest.substr(0, open);
        const size_t close = rest.find('>', open + 1);
        if (close == std::string_view::npos) {
            // An unclosed tag ends the definition as written, quotes included.
            out += rest.substr(open);
            return out;
        }
        // `written` keeps the exact spelling for a literal copy, while `tag` is trimmed down for
        // reading.
        const std::string_view written = rest.substr(open + 1, close - open - 1);
        std::string_view tag = utf8::trim(written);
        while (!tag.empty() && tag.back() == '/') tag.remove_suffix(1);
        // Removing the slash from "pageNum /" leaves a space at the end, hence the second trim. A
        // tag with nothing left, such as "</>", is copied as written.
        tag = utf8::trim(tag);
        if (tag.empty() || !append_block(out, tag, values)) {
            out += '<';
            out += written;
            out += '>';
        }
        rest = rest.substr(close + 1);
    }
    // Quotes are curled only after expansion, because `attr` needs the straight ones around
    // attribute values. Quotes that came from the values or from unknown tags are curled as well.
    return curl_quotes(out);
}

std::string clean(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t c = utf8::next(text, i);
        // `next` has already moved `i` past the mark, so skipping the append is enough to drop it.
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c == U'\t' || c == 0x2028) out += ' ';
        else out.append(text, at, i - at);
    }
    // Trimming comes last so that spaces made from tabs at either end go too.
    return std::string(utf8::trim(out));
}

}  // namespace brivane::doc::xref

namespace brivane::doc {

namespace {

// The index of the paragraph holding byte `pos`, clamped to the text and moved back to the
// start of its character.
size_t paragraph_at(const Story& s, size_t pos) {
    return s.para_at(pos);
}

// Counts characters, not bytes, so a multi-byte character is never split: two characters of "été"
// are three bytes. A shorter text is returned whole.
std::string first_chars(std::string_view text, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < text.size(); ++k) json::utf8::next(text, i);
    return std::string(text.substr(0, i));
}

}  // namespace

namespace {

// The position of the mark that has `k` marks of its kind before it.
std::optional<size_t> xref_nth_mark(const StoryText& text, char32_t mark, size_t k) {
    const std::string_view form = mark_text(mark);
    for (size_t from = 0;;) {
        const size_t hit = text.find(form, from);
        if (hit == StoryText::npos) return std::nullopt;
        // `k` counts down over the marks passed, so 0 returns the first mark; with `k` or fewer
        // marks in the text there is no result.
        if (k-- == 0) return hit;
        from = hit + form.size();
    }
}

// The text holding the mark of anchor `id` inside `s` (`s` itself, a cell's or a note's text, to
// any depth), the mark's position there, and the position in `s` of what holds it.
struct Found {
    const Story* text = nullptr;
    size_t text_pos = 0;
    size_t pos = 0;
};

// Searches depth first: the text's own anchors, then table cells, footnotes and endnotes.
std::optional<Found> find_in(const Story& s, uint64_t id) {
    if (const auto pos = s.anchor_pos(id)) return Found{&s, *pos, *pos};
    for (const auto& [key, table] : s.tables) {
        if (!table) continue;
        for (const Cell& cell : table->cells) {
            if (auto found = find_in(cell.text, id)) {
                // Each level overwrites `pos` with the place of the holder in its own text as the
                // recursion returns, while `text` and `text_pos` keep the innermost place. For an
                // anchor in a footnote of a cell, `pos` ends as the position of the table in the
                // outermost text.
                found->pos = s.table_anchor(key).value_or(0);
                return found;
            }
        }
    }
    const auto in_notes = [&](const SideList<Footnote>& list, char32_t mark) -> std::optional<Found> {
        for (size_t k = 0; k < list.size(); ++k) {
            // An empty entry is skipped but still counted in `k`, which keeps later notes paired
            // with their marks.
            if (!list[k]) continue;
            if (auto found = find_in(list[k]->text, id)) {
                found->pos = xref_nth_mark(s.text, mark, k).value_or(0);
                return found;
            }
        }
        return std::nullopt;
    };
    if (auto found = in_notes(s.notes, FOOTNOTE_MARK)) return found;
    return in_notes(s.endnotes, ENDNOTE_MARK);
}

}  // namespace

std::optional<Document::AnchorPlace> Document::locate_anchor(uint64_t id) const {
    if (id == 0) return std::nullopt;
    // The id carries the story it was made in: 0x3000005 gives story 3, counter 5. That is only a
    // first guess to save searching; the loop below covers an anchor that now sits in another
    // story.
    const StoryId guess(id >> 24);
    if (const Story* s = story(guess))
        if (const auto found = find_in(*s, id)) return AnchorPlace{guess, found->pos, found->text, found->text_pos};
    for (const auto& [sid, s] : stories) {
        if (!s || sid == guess) continue;
        if (const auto found = find_in(*s, id)) return AnchorPlace{sid, found->pos, found->text, found->text_pos};
    }
    return std::nullopt;
}

// The position is in the story's own text, even for an anchor inside a cell or note, where it is
// that of the table or note mark.
std::optional<std::pair<StoryId, size_t>> Document::find_anchor(uint64_t id) const {
    const auto at = locate_anchor(id);
    if (!at) return std::nullopt;
    return std::pair{at->story, at->pos};
}

// The paragraph number is the one the paragraph's list label shows (doc/lists.h), so a
// reference to an item of a list that starts at 4, or continues from another story, names the
// item's own number.
std::optional<XrefValues> Document::xref_values(uint64_t id) const {
    const auto at = locate_anchor(id);
    if (!at) return std::nullopt;
    const Story* s = at->text;
    const size_t k = paragraph_at(*s, at->text_pos);
    const std::vector<ByteRange> ranges = s->para_ranges();
    // `k` indexes both lists below, so both have to reach it.
    if (k >= ranges.size() || k >= s->paras.size()) return std::nullopt;

    XrefValues v;
    // Numbers are worked out in the innermost text, but list starts are asked for under the id of
    // the story that holds it. The count `k + 1` takes in the destination paragraph itself.
    const std::vector<uint32_t> numbers =
        doc::list_numbers(*styles, *s, [&](const std::string& name) { return list_start(at->story, name); }, k + 1);
    // A number of 0 means the paragraph shows none, and `para_num` then stays empty, without a
    // lone ".".
    if (numbers[k] > 0) v.para_num = format(styles->resolve_para(s->paras[k]).para.numberStyle, numbers[k]) + ".";
    v.para_text = xref::clean(s->text.substr(ranges[k].start, ranges[k].end - ranges[k].start));
    const auto found = std::find_if(s->anchors.begin(), s->anchors.end(),
                                    [&](const Shared<TextAnchor>& a) { return a && a->id == id; });
    if (found != s->anchors.end()) v.anchor_name = (*found)->name;
    v.chap_num = std::to_string(settings->chapterNumber);
    v.file_name = title;
    return v;
}

// Reuses an anchor whose mark opens the paragraph, so repeated references to one paragraph can
// share an id; otherwise it changes the story by inserting one.
std::optional<uint64_t> Document::paragraph_anchor(StoryId id, size_t position) {
    const Story* s = story(id);
    if (!s) return std::nullopt;
    const size_t k = paragraph_at(*s, position);
    const std::vector<ByteRange> ranges = s->para_ranges();
    if (k >= ranges.size()) return std::nullopt;
    const ByteRange range = ranges[k];
    const std::string flat = s->text.substr(range.start, range.end - range.start);
    const std::string_view text = flat;
    if (text.starts_with(mark_text(ANCHOR_MARK))) {
        // The number of marks before the paragraph is the index of the mark at its start: two
        // earlier marks give entry 2.
        const size_t index = s->marks_before(ANCHOR_MARK, range.start);
        if (index < s->anchors.size()) return s->anchors[index]->id;
        return std::nullopt;
    }
    // The name is taken from the cleaned text, so marks and leading white space do not use up the
    // 40 characters.
    std::string name = first_chars(xref::clean(text), 40);
    return story_mut(id)->insert_anchor(range.start, std::move(name));
}

}  // namespace brivane::doc

namespace brivane::json {

// The header declares these three as extern templates, so code including it relies on the
// instantiations here; dropping one leaves its users without a definition when linking.
template struct Codec<doc::TextAnchor>;
template struct Codec<doc::CrossRef>;
template struct Codec<doc::XrefFormat>;

}  // namespace brivane::json
