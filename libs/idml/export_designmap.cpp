// "designmap.xml": the document element, the references to every other part, and the
// document-wide resources without a part of their own (languages, kinsoku and mojikumi tables,
// conditions, layers, sections, the index, cross-reference formats and their hyperlinks, the
// root colour group).

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/page.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/vars.h"
#include "idml/export.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

// The raw string needs its own delimiter: the product value holds a closing parenthesis right
// before a quote, which would end a plain raw literal in the middle of the text.
constexpr std::string_view DOCUMENT_PI =
    R"~(<?aid style="50" type="document" readerVersion="6.0" featureSet="257" product="16.0(1)" ?>)~";

// The order of the entries matters, since word() picks one by a section's style. "Arabic" stands
// at positions 0 and 5 on purpose of the lookup: two different styles are written with the same
// word, so neither entry can be dropped without shifting the ones after it.
constexpr std::array<std::string_view, 7> PAGE_NUMBER_WORDS{"Arabic",       "UpperRoman", "LowerRoman", "UpperLetters",
                                                            "LowerLetters", "Arabic",     "Symbols"};

// The idPkg prefix is bound by the xmlns:idPkg attribute that designmap() sets on the root, so
// these elements are only valid below that root.
El ref_el(std::string_view kind, std::string_view src) {
    El e("idPkg:" + std::string(kind));
    e.set("src", src);
    return e;
}

// Self and Name differ for English: the colon is written as %3a in the Self but stays a plain
// colon in the Name.
El language_el(bool english) {
    El e("Language");
    e.set("Self", english ? "Language/$ID/English%3a USA" : "Language/$ID/[No Language]");
    e.set("Name", english ? "$ID/English: USA" : "$ID/[No Language]");
    e.set("SingleQuotes", english ? "\u2018\u2019" : "''");
    e.set("DoubleQuotes", english ? "\u201C\u201D" : "\"\"");
    e.set("PrimaryLanguageName", english ? "$ID/English" : "$ID/[No Language]");
    e.set("SublanguageName", english ? "$ID/USA" : "$ID/[No Language]");
    e.set("Id", english ? "269" : "0");
    e.set("HyphenationVendor", english ? "Hunspell" : "$ID/");
    e.set("SpellingVendor", english ? "Hunspell" : "$ID/");
    return e;
}

// The cast matters because std::isspace is undefined for negative values, and a plain char holding
// a UTF-8 byte can be negative.
bool is_tag_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Returns a view into the caller's text, so the result lives no longer than that text. Input of
// nothing but white space gives an empty view.
std::string_view trim_tag(std::string_view s) {
    while (!s.empty() && is_tag_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_tag_space(s.back())) s.remove_suffix(1);
    return s;
}

// Adds one building block to a format element.
void push_block(std::string_view format_self, std::size_t& counter, El& format, std::string_view kind,
                std::string_view text, std::string_view delimiter, bool include) {
    // The counter belongs to the caller and goes up by one with each block, which keeps every Self
    // distinct within one format: the first two blocks of format 0 end in BuildingBlock0 and
    // BuildingBlock1.
    El b("BuildingBlock");
    b.set("Self", std::string(format_self) + "BuildingBlock" + std::to_string(counter++));
    b.set("BlockType", kind);
    b.set("AppliedCharacterStyle", "n");
    // An empty text or delimiter is written as the bare "$ID/" prefix, not as an empty attribute.
    b.set("CustomText", text.empty() ? std::string_view("$ID/") : text);
    b.set("AppliedDelimiter", delimiter.empty() ? std::string_view("$ID/") : delimiter);
    b.set("IncludeDelimiter", bool_s(include));
    format.children.emplace_back(std::move(b));
}

// Used for literal text and also for tags that are not recognised, so that their characters stay
// in the format.
constexpr std::string_view CUSTOM = "CustomStringBuildingBlock";

struct BlockKind {
    std::string_view tag, kind;
};
// Tags that map to a block by name alone. The tag partialPara is absent because it also carries a
// delimiter and a flag, which xref_format_el() reads separately.
constexpr std::array<BlockKind, 7> BLOCK_KINDS{{
    {"fullPara", "FullParagraphBuildingBlock"},
    {"paraText", "ParagraphTextBuildingBlock"},
    {"paraNum", "ParagraphNumberBuildingBlock"},
    {"pageNum", "PageNumberBuildingBlock"},
    {"chapNum", "ChapterNumberBuildingBlock"},
    {"fileName", "FileNameBuildingBlock"},
    {"txtAnchrName", "BookmarkNameBuildingBlock"},
}};

}  // namespace

// Chains all levels into one identifier, so equal names under different parents stay distinct.
// With names that esc_id() leaves alone, {"Fruit", "Apple"} gives "ixTopicnFruitTopicnApple". The
// leading "ix" is the Self of the Index element, and an empty path gives just that.
std::string topic_self(const std::vector<std::string>& path) {
    std::string out = "ix";
    for (const std::string& level : path) {
        out += "Topicn";
        out += esc_id(level);
    }
    return out;
}

// Returns the text between the quotes after the attribute name. A missing attribute gives an empty
// string, the same as an empty value, and a missing closing quote gives the rest of the tag. The
// search is case-sensitive, so looking for delim does not stop inside includeDelim.
std::string tag_attr(std::string_view tag, std::string_view attribute) {
    const std::string key = std::string(attribute) + "=\"";
    const auto at = tag.find(key);
    if (at == std::string_view::npos) return {};
    const auto from = at + key.size();
    const auto to = tag.find('"', from);
    return std::string(tag.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
}

// Cuts the definition at its angle-bracket tags and turns each piece into a building block, in
// order. "See <fullPara/> now" becomes three: custom text "See ", a full paragraph block, and
// custom text " now". The Self comes from the position, not the name, so two formats of the same
// name do not collide.
El xref_format_el(std::size_t position, std::string_view name, std::string_view definition) {
    const std::string self = "CrossReferenceFormat/f" + std::to_string(position);
    El e("CrossReferenceFormat");
    e.set("Self", self);
    e.set("Name", name);
    e.set("AppliedCharacterStyle", "n");
    std::size_t counter = 0;
    std::string_view rest = definition;
    for (;;) {
        const auto open = rest.find('<');
        if (open == std::string_view::npos) {
            // Text after the last tag ends the loop. An empty definition arrives here at once and
            // gives a format without blocks.
            if (!rest.empty()) push_block(self, counter, e, CUSTOM, rest, {}, false);
            break;
        }
        if (open > 0) push_block(self, counter, e, CUSTOM, rest.substr(0, open), {}, false);
        const auto close = rest.find('>', open);
        // A "<" that is never closed is no tag: everything from it onwards is kept as literal
        // text, and the scan stops.
        if (close == std::string_view::npos) {
            push_block(self, counter, e, CUSTOM, rest.substr(open), {}, false);
            break;
        }
        // The tag with its brackets is kept beside the stripped form, because an unknown tag is
        // written back exactly as it stood.
        const std::string_view whole = rest.substr(open, close - open + 1);
        std::string_view t = trim_tag(rest.substr(open + 1, close - open - 1));
        while (!t.empty() && t.back() == '/') t.remove_suffix(1);
        // The second trim is needed for a tag such as "<fullPara />": removing the slash leaves a
        // trailing space behind.
        t = trim_tag(t);
        // Without white space the whole text is the name; otherwise the loop cuts it at the first
        // white space, and the attributes stay in t for tag_attr().
        std::string_view tag_name = t;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (is_tag_space(t[i])) {
                tag_name = t.substr(0, i);
                break;
            }
        // The delimiter is included only when the attribute reads exactly "true"; a missing
        // attribute or another spelling counts as false.
        if (tag_name == "partialPara") {
            push_block(self, counter, e, "PartialParagraphBuildingBlock", {}, tag_attr(t, "delim"),
                       tag_attr(t, "includeDelim") == "true");
        } else {
            const auto known = std::ranges::find(BLOCK_KINDS, tag_name, &BlockKind::tag);
            if (known != BLOCK_KINDS.end())
                push_block(self, counter, e, known->kind, {}, {}, false);
            else
                push_block(self, counter, e, CUSTOM, whole, {}, false);
        }
        // The remainder always loses at least the two brackets here, so the loop is bound to end.
        rest = rest.substr(close + 1);
    }
    return e;
}

// Builds one level of the topic tree and calls itself with each path it finds as the new prefix. A
// path is reached only through its parent, so the set has to hold the parent paths as well:
// {"Fruit", "Apple"} appears only if {"Fruit"} is there too. The order of siblings is the order of
// the set.
std::vector<El> Ex::index_el(const std::set<std::vector<std::string>>& topics, const std::vector<std::string>& prefix) {
    std::vector<El> out;
    for (const std::vector<std::string>& path : topics) {
        // The length test has to come first: it guarantees that the path is longer than the
        // prefix, so std::equal cannot read past its end.
        if (path.size() != prefix.size() + 1 || !std::equal(prefix.begin(), prefix.end(), path.begin())) continue;
        El topic("Topic");
        topic.set("Self", topic_self(path));
        topic.set("SortOrder", "");
        topic.set("Name", path.back());
        // Cross-references are added before the subtopics, and each takes a fresh id, so the ids
        // depend on the order in which topics are visited.
        for (const IndexXref& x : index_xrefs) {
            if (x.topic != path) continue;
            El xref("CrossReference");
            xref.set("Self", uid(next_id()));
            // The target is a single name, so a reference leads to a topic of the top level.
            // designmap() adds those targets to the set before calling, which gives the reference
            // an element to point to.
            xref.set("ReferencedTopic", topic_self({x.target}));
            xref.set("CrossReferenceType", x.kind);
            xref.set("CustomTypeString", "");
            topic.children.emplace_back(std::move(xref));
        }
        for (El& sub : index_el(topics, path)) topic.children.emplace_back(std::move(sub));
        out.push_back(std::move(topic));
    }
    return out;
}

// Reads index_topics, index_xrefs and xref_sources, so whatever fills them has to run before this
// call. The three lists supply the path of each part as the first member of a pair, and their
// order becomes the order of the references.
std::string Ex::designmap(const std::vector<Part>& parents, const std::vector<Part>& spreads,
                          const std::vector<Part>& stories) {
    const doc::Document& d = *doc;
    El root("Document");
    root.set("xmlns:idPkg", PACKAGING_NS);
    root.set("DOMVersion", DOM_VERSION);
    root.set("Self", "d");
    std::string story_list;
    // The ids are separated by single spaces, with none at the front; a document without stories
    // gives an empty list.
    for (const auto& [id, story] : d.stories) {
        if (!story_list.empty()) story_list += ' ';
        story_list += uid(id.value);
    }
    root.set("StoryList", story_list);
    root.set("Name", d.title + ".indd");
    root.set("ZeroPoint", "0 0");
    // The value has to match the Self that the same layer gets further down, so both go through
    // uid(). Without layers it is "n".
    root.set("ActiveLayer", d.layers.empty() ? std::string("n") : uid(d.layers.front().id.value));
    // A reference, not a copy: what is appended here lands in the root directly, and the order of
    // the blocks below is the order in the file.
    auto& kids = root.children;

    kids.emplace_back(language_el(false));
    kids.emplace_back(language_el(true));

    // Kinsoku sets by name: the one met last wins.
    std::map<std::string, doc::Kinsoku> kinsoku;
    // Paragraphs without a set, or with a nameless one, are passed over, since the name is both
    // the key here and part of the element's Self.
    const auto note_kinsoku = [&](const doc::ParaAttrs& a) {
        if (a.kinsoku.has_value() && !a.kinsoku.value().name.empty())
            kinsoku.insert_or_assign(a.kinsoku.value().name, a.kinsoku.value());
    };
    // Styles go first and story paragraphs second, so where both carry a set of the same name, the
    // one on the paragraph replaces the one from the style.
    for (const doc::ParagraphStyle& s : d.styles->paragraph) note_kinsoku(s.para);
    for (const auto& [id, story] : d.stories)
        for (const doc::ParaFormat& p : story->paras) note_kinsoku(*p.para);
    // The map is walked by name, so the order of the tables does not depend on where the sets were
    // met.
    for (const auto& [name, set] : kinsoku) {
        El e("KinsokuTable");
        e.set("Self", "KinsokuTable/" + esc_id(name));
        e.set("Name", name);
        e.set("CantBeginLineChars", set.noStart);
        e.set("CantEndLineChars", set.noEnd);
        e.set("CantBeSeparatedChars", set.inseparable);
        e.set("HangingPunctuationChars", set.hanging);
        kids.emplace_back(std::move(e));
    }

    for (const doc::MojikumiTable& t : d.styles->mojikumiTables) {
        El e("MojikumiTable");
        e.set("Self", "MojikumiTable/" + esc_id(t.name));
        e.set("Name", t.name);
        if (!t.basedOn.empty()) e.set("BasedOnMojikumiSet", t.basedOn);
        // The list element is written only when there are overrides; a table without any gets no
        // properties at all.
        if (!t.overrides.empty()) {
            El list("OverrideMojikumiAkiList");
            for (const doc::MojikumiAki& a : t.overrides) {
                El aki("OverrideMojikumiAkiType");
                aki.set("TargetMojikumiClass", std::to_string(a.targetClass));
                aki.set("SideMojikumiClass", std::to_string(a.sideClass));
                aki.set("SideIsAfterTarget", bool_s(a.after));
                aki.set("Minimum", names::num(a.minimum));
                aki.set("Desired", names::num(a.desired));
                aki.set("Maximum", names::num(a.maximum));
                aki.set("CompressionPriority", std::to_string(a.priority));
                aki.set("AkiDoesNotFloat", bool_s(a.doesNotFloat));
                list.children.emplace_back(std::move(aki));
            }
            std::vector<Node> props;
            props.emplace_back(std::move(list));
            // The element is moved into with_props() and comes back with the list attached, so its
            // attributes have to be set before this step.
            e = with_props(std::move(e), std::move(props));
        }
        kids.emplace_back(std::move(e));
    }

    kids.emplace_back(ref_el("Graphic", "Resources/Graphic.xml"));
    kids.emplace_back(ref_el("Fonts", "Resources/Fonts.xml"));
    kids.emplace_back(ref_el("Styles", "Resources/Styles.xml"));
    {
        El e("NumberingList");
        e.set("Self", "NumberingList/$ID/[Default]");
        e.set("Name", "$ID/[Default]");
        e.set("ContinueNumbersAcrossStories", "false");
        e.set("ContinueNumbersAcrossDocuments", "false");
        kids.emplace_back(std::move(e));
    }
    kids.emplace_back(ref_el("Preferences", "Resources/Preferences.xml"));

    for (const doc::Condition& c : d.conditions) {
        El e("Condition");
        e.set("Self", "Condition/" + esc_id(c.name));
        e.set("Name", c.name);
        e.set("IndicatorColor", std::to_string(c.color.r) + " " + std::to_string(c.color.g) + " " +
                                    std::to_string(c.color.b));
        e.set("IndicatorMethod", "UseUnderline");
        e.set("UnderlineIndicatorAppearance", "Solid");
        e.set("Visible", bool_s(c.visible));
        kids.emplace_back(std::move(e));
    }

    // These two are written whatever the document holds, and come ahead of the document's own
    // variables.
    for (std::string_view name : {"XRefChapterNumber", "XRefPageNumber"}) {
        const std::string full = "<?AID 001b?>TV " + std::string(name);
        El e("TextVariable");
        e.set("Self", "dTextVariablen" + full);
        e.set("Name", full);
        e.set("VariableType", name == "XRefPageNumber" ? "XrefPageNumberType" : "XrefChapterNumberType");
        kids.emplace_back(std::move(e));
    }

    for (El& e : text_variable_els()) kids.emplace_back(std::move(e));

    for (const doc::Layer& l : d.layers) {
        El color("LayerColor");
        // A colour for which a name is found is written as a single word. Any other becomes a list
        // of its red, green and blue bytes, each as a number from 0 to 255.
        if (auto w = names::layer_color_out(l.color.r, l.color.g, l.color.b)) {
            color = prop_el("LayerColor", "enumeration", *w);
        } else {
            color.set("type", "list");
            for (std::uint8_t byte : {l.color.r, l.color.g, l.color.b})
                color.children.emplace_back(prop_el("ListItem", "double", names::num(byte)));
        }
        El e("Layer");
        e.set("Self", uid(l.id.value));
        e.set("Name", l.name);
        e.set("Visible", bool_s(l.visible));
        e.set("Locked", bool_s(l.locked));
        e.set("IgnoreWrap", bool_s(l.suppressWrapWhenHidden));
        e.set("ShowGuides", bool_s(l.showGuides));
        e.set("LockGuides", "false");
        e.set("UI", "true");
        e.set("Expendable", "true");
        e.set("Printable", bool_s(l.printable));
        std::vector<Node> props;
        props.emplace_back(std::move(color));
        kids.emplace_back(with_props(std::move(e), std::move(props)));
    }

    for (const Part& p : parents) kids.emplace_back(ref_el("MasterSpread", p.first));
    for (const Part& p : spreads) kids.emplace_back(ref_el("Spread", p.first));

    // Sections by first page; of several on one page only the first is kept, as reading back
    // keeps only the first, so no page is counted twice.
    std::vector<doc::Section> sections = d.sections;
    // Sorting must come before std::unique, which removes only neighbouring duplicates. It must
    // also be stable, so that among sections on one page the one that is first in the document
    // survives.
    std::ranges::stable_sort(sections, {}, &doc::Section::start);
    sections.erase(std::unique(sections.begin(), sections.end(),
                               [](const doc::Section& a, const doc::Section& b) { return a.start == b.start; }),
                   sections.end());
    // Pages ahead of the first section need one of their own. If the earliest starts at page index
    // 4, the added one covers indexes 0 to 3 and numbers them from 1. This relies on a newly built
    // Section starting at 0.
    if (sections.empty() || sections.front().start != 0) {
        doc::Section first;
        first.startNumber = 1;
        sections.insert(sections.begin(), first);
    }
    // Flattens the pages of all spreads into one list, because a section's start counts pages
    // across the whole document.
    std::vector<const doc::Page*> pages;
    for (const auto& spread : d.spreads)
        for (const doc::Page& p : spread->pages) pages.push_back(&p);
    const std::uint64_t page_count = pages.size();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const doc::Section& s = sections[i];
        // A section beyond the last page is dropped, which also keeps the pages[s.start] lookup in
        // range. A document without pages therefore gets no sections.
        if (s.start >= page_count) continue;
        // A section runs up to the next one or the end of the document. With 10 pages and starts
        // 0, 4 and 12, the lengths are 4 and 6: the second is cut at 10, and the third was
        // skipped.
        const std::uint64_t end = i + 1 < sections.size() ? std::min(sections[i + 1].start, page_count) : page_count;
        // The comparison guards the subtraction, which is unsigned and would wrap round to a huge
        // length if the end were not past the start.
        const std::uint64_t length = end > s.start ? end - s.start : 1;
        El e("Section");
        e.set("Self", uid(next_id()));
        e.set("Length", std::to_string(length));
        e.set("Name", s.prefix);
        // A section without a start number continues the count before it, and PageNumberStart is
        // then left out.
        e.set("ContinueNumbering", bool_s(!s.startNumber));
        e.set("IncludeSectionPrefix", bool_s(s.includePrefix));
        if (s.startNumber) e.set("PageNumberStart", *s.startNumber);
        e.set("Marker", s.marker);
        e.set("PageStart", uid(pages[s.start]->id.value));
        e.set("SectionPrefix", s.prefix);
        std::vector<Node> props;
        props.emplace_back(prop_el("PageNumberStyle", "enumeration", std::string(word(PAGE_NUMBER_WORDS, s.style))));
        kids.emplace_back(with_props(std::move(e), std::move(props)));
    }

    if (!index_topics.empty() || !index_xrefs.empty()) {
        // Works on a copy, so the member keeps only the topics it was given. The targets of
        // cross-references join as top-level topics; one that is already there is not doubled,
        // since this is a set.
        std::set<std::vector<std::string>> topics = index_topics;
        for (const IndexXref& x : index_xrefs) topics.insert({x.target});
        El index("Index");
        index.set("Self", "ix");
        for (El& t : index_el(topics, {})) index.children.emplace_back(std::move(t));
        kids.emplace_back(std::move(index));
    }

    // The index goes into the Self of the format, so reordering the formats changes their
    // identifiers.
    for (std::size_t i = 0; i < d.xrefFormats.size(); ++i)
        kids.emplace_back(xref_format_el(i, d.xrefFormats[i].name, d.xrefFormats[i].definition));

    for (const Part& p : stories) kids.emplace_back(ref_el("Story", p.first));

    for (const auto& [source, target] : xref_sources) {
        El e("Hyperlink");
        e.set("Self", uid(next_id()));
        e.set("Name", "Cross-Reference");
        e.set("Source", source);
        e.set("Visible", "false");
        e.set("Highlight", "None");
        e.set("Width", "Thin");
        e.set("BorderStyle", "Solid");
        e.set("Hidden", "false");
        // Only the low 32 bits go into the key, while the destination name below keeps the full
        // number: 4294967301 would give the key 5 but the name "a4294967301".
        e.set("DestinationUniqueKey", std::to_string(target & 0xffffffffu));
        std::vector<Node> props;
        props.emplace_back(prop_el("Destination", "object", "HyperlinkTextDestination/a" + std::to_string(target)));
        kids.emplace_back(with_props(std::move(e), std::move(props)));
    }

    El group("ColorGroup");
    group.set("Self", "ColorGroup/[Root Color Group]");
    group.set("Name", "[Root Color Group]");
    group.set("IsRootColorGroup", "true");
    // Taken once before the loop, so that all members share the same prefix.
    const std::uint64_t g = next_id();
    std::vector<std::string_view> met;
    for (const color::Swatch& s : d.swatches) {
        // Swatches that resolve to the same reference are listed once. The list of those met holds
        // views, so the text returned by sw() has to stay in place until the loop is done.
        const std::string_view ref = sw(s.name);
        if (std::ranges::find(met, ref) != met.end()) continue;
        El m("ColorGroupSwatch");
        // The number is the count of members written so far, so skipped duplicates leave no gaps.
        // The leading character of uid() is cut off because the id stands in the middle of the
        // Self here.
        m.set("Self", uid(g) + "ColorGroupSwatch" + uid(met.size()).substr(1));
        m.set("SwatchItemRef", ref);
        group.children.emplace_back(std::move(m));
        met.push_back(ref);
    }
    kids.emplace_back(std::move(group));

    return xml::document_with_pi(root, DOCUMENT_PI, &left_out);
}

// Writes one element per variable, with a type word and a preference child that depend on its
// kind. As a side effect it may add an entry to notes.
std::vector<El> Ex::text_variable_els() {
    std::vector<El> out;
    // Collected over all variables, so that the note appears once however many were joined.
    bool folded = false;
    for (const doc::TextVariable& v : doc->textVariables) {
        El e("TextVariable");
        e.set("Self", "dTextVariablen" + esc_id(v.name));
        e.set("Name", v.name);
        const auto around = [&](El& pref) {
            pref.set("TextBefore", v.before);
            pref.set("TextAfter", v.after);
        };
        // The three kinds of date differ only in their type word, so they share this step.
        const auto date = [&](std::string_view type, const std::string& format) {
            e.set("VariableType", type);
            El pref("DateVariablePreference");
            pref.set("Format", format);
            around(pref);
            e.children.emplace_back(std::move(pref));
        };
        // The branches are chosen at compile time and there is no final else. A new kind would
        // compile without complaint but give an element with neither type nor preference, so it
        // needs a branch here.
        std::visit(
            [&]<class K>(const K& k) {
                using V = doc::VarKind;
                if constexpr (std::is_same_v<K, V::Custom>) {
                    // A custom text has no text before or after it here: they join its text.
                    e.set("VariableType", "CustomTextType");
                    El pref("CustomTextVariablePreference");
                    // With "No. " before, the text "7" and "." after, the contents become "No.
                    // 7.".
                    pref.set("Contents", v.before + k.text + v.after);
                    folded = folded || !v.before.empty() || !v.after.empty();
                    e.children.emplace_back(std::move(pref));
                } else if constexpr (std::is_same_v<K, V::LastPageNumber>) {
                    e.set("VariableType", "LastPageNumberType");
                    El pref("PageNumberVariablePreference");
                    pref.set("Format", "Current");
                    pref.set("Scope", k.section ? "SectionScope" : "DocumentScope");
                    around(pref);
                    e.children.emplace_back(std::move(pref));
                } else if constexpr (std::is_same_v<K, V::ChapterNumber>) {
                    e.set("VariableType", "ChapterNumberType");
                    El pref("ChapterNumberVariablePreference");
                    pref.set("Format", "Current");
                    around(pref);
                    e.children.emplace_back(std::move(pref));
                } else if constexpr (std::is_same_v<K, V::FileName>) {
                    e.set("VariableType", "FileNameType");
                    El pref("FileNameVariablePreference");
                    pref.set("IncludePath", "false");
                    pref.set("IncludeExtension", k.extension ? "true" : "false");
                    around(pref);
                    e.children.emplace_back(std::move(pref));
                } else if constexpr (std::is_same_v<K, V::CreationDate>) {
                    date("CreationDateType", k.format);
                } else if constexpr (std::is_same_v<K, V::ModificationDate>) {
                    date("ModificationDateType", k.format);
                } else if constexpr (std::is_same_v<K, V::OutputDate>) {
                    date("OutputDateType", k.format);
                } else if constexpr (std::is_same_v<K, V::RunningHeader>) {
                    // One flag decides the type, the preference element and the style attribute;
                    // the three have to change together.
                    e.set("VariableType", k.character ? "MatchCharacterStyleType" : "MatchParagraphStyleType");
                    El pref(k.character ? "MatchCharacterStylePreference" : "MatchParagraphStylePreference");
                    if (k.character)
                        pref.set("AppliedCharacterStyle",
                                 names::style_self("CharacterStyle", names::CHARACTER_STYLES, k.style));
                    else
                        pref.set("AppliedParagraphStyle",
                                 names::style_self("ParagraphStyle", names::PARAGRAPH_STYLES, k.style));
                    // Any search other than LastOnPage is written as FirstOnPage.
                    pref.set("SearchStrategy", k.use_ == doc::Use::LastOnPage ? "LastOnPage" : "FirstOnPage");
                    pref.set("ChangeCase", "None");
                    pref.set("DeleteEndPunctuation", "false");
                    around(pref);
                    e.children.emplace_back(std::move(pref));
                }
            },
            v.kind.value);
        out.push_back(std::move(e));
    }
    if (folded) notes.emplace_back("the texts before and after custom text variables were joined to their text");
    return out;
}

}  // namespace brivane::idml::export_
