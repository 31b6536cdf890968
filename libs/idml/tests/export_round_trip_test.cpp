// A document holding something of every kind the package carries, written and read back: the
// document read passes the integrity check and equals the one written once identifiers are
// renumbered in the order the document's JSON meets them, but for the listed losses, each with
// its reason; the package passes the archive and reference checks; and what was read is a fixed
// point of writing and reading.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/index.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/notes.h"
#include "doc/shared.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "export_helpers.h"
#include "geom/shapes.h"
#include "idml/export.h"
#include "idml/import_package.h"
#include "json/record.h"
#include "json/utf8.h"
#include "pkg/zip.h"

namespace export_round_trip_test {

using namespace brivane;
namespace im = brivane::idml::import_;

const std::vector<std::uint8_t> PNG{0x89, 'P', 'N', 'G', 13,  10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0,    0,   0,   2,   0,   0,  0,  3,  8, 2, 0, 0,  0,   0,   0,   0};
constexpr std::string_view LINKED = "/pictures/linked.png";

doc::Shared<doc::Asset> asset(std::uint64_t id, std::string name, std::optional<std::string> link) {
    auto a = std::make_shared<doc::Asset>();
    a->id = doc::AssetId(id);
    a->name = std::move(name);
    a->mime = "image/png";
    a->link = std::move(link);
    a->bytes = std::make_shared<const std::vector<std::uint8_t>>(PNG);
    a->pixels = std::array<std::uint32_t, 2>{2, 3};
    return a;
}

doc::Item image_frame(std::uint64_t id, doc::LayerId layer, std::uint64_t asset_id, double x) {
    doc::Item item =
        doc::Item::new_(doc::ItemId(id), layer, doc::Shape::Rectangle, geom::shapes::rectangle(geom::Rect(0, 0, 40, 60)));
    item.xf = geom::Affine::translate({x, 400});
    doc::Graphic g;
    g.asset = doc::AssetId(asset_id);
    g.size = {2, 3};
    g.xf = geom::Affine::scale(20);
    item.content.value = g;
    return item;
}

// Three facing pages (spreads of one and two pages) on one parent spread; a story threaded
// through frames on both spreads with a table holding a merged cell and a footnote, an anchored
// object, a text anchor and a cross-reference to it, and index markers; grouped paragraph
// styles, process, spot, tint and gradient swatches, a composite font, three layers, two
// sections, an embedded and a linked image.
doc::Document corpus() {
    doc::NewDocument settings;
    settings.pages = 3;
    doc::Document d = doc::Document::new_(settings);
    const doc::LayerId layer = d.layers.front().id;
    for (const char* name : {"Art", "Notes"}) {
        doc::Layer l = d.layers.front();
        l.id = doc::LayerId{++d.nextId};
        l.name = name;
        l.color = {10, 20, 30};
        d.layers.mut().insert(d.layers.mut().begin(), l);
    }

    doc::Styles& styles = d.styles_mut();
    export_helpers::add_grouped_paragraph_styles(styles);
    doc::CompositeFont composite;
    composite.name = "Mixed";
    doc::CompositeFontEntry base;
    base.name = "Kanji";
    base.family = "Noto Sans CJK";
    base.style = "Medium";
    composite.entries = {base};
    styles.compositeFonts = {composite};

    using V = color::SwatchValue;
    const auto swatch = [&](std::string name, V value) {
        color::Swatch s;
        s.name = std::move(name);
        s.value = std::move(value);
        s.named = true;
        d.swatches.push_back(s);
    };
    swatch("Leaf", V::Color{color::Color::cmyk(0.5f, 0, 1, 0), color::ColorType::Process});
    swatch("Spot", V::Color{color::Color::cmyk(0, 1, 1, 0), color::ColorType::Spot});
    swatch("Spot 40%", V::Tint{"Spot", 0.4f});
    color::Gradient ramp;
    ramp.stops = {{0, color::Color::cmyk(0.5f, 0, 1, 0), 1, 0.5f}, {1, color::Color::cmyk(0, 0, 0, 1), 1, 0.5f}};
    swatch("Ramp", V::Gradient{ramp});

    auto first = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 500}, layer, "Heading\nBody text.",
                                  doc::ParaFormat{});
    auto second = d.add_text_frame(doc::SpreadRef::doc(1), {36, 36, 300, 500}, layer, "", doc::ParaFormat{});
    EXPECT_TRUE(first && second);
    if (!first || !second) return d;
    EXPECT_TRUE(d.thread(first->first, second->first).has_value());

    doc::Story& s = *d.story_mut(first->second);
    s.format_paras(0, 0, [](doc::ParaFormat& p) { p.style = "Heads/H1"; });
    s.format_paras(8, 8, [](doc::ParaFormat& p) { p.style = "Body"; });
    s.format_chars(8, 12, [](doc::CharFormat& f) { f.over.mut().size = 14; });
    const std::uint64_t anchor = s.insert_anchor(0, "Top");
    s.insert_xref(s.text.size(), doc::CrossRef{anchor, "Quoted"});
    s.insert_index_ref(4, doc::IndexRef{{"Fruit", "Apple"}, {}, doc::IndexRange::current_page()});
    s.insert_index_ref(8, doc::IndexRef{{"Pear"}, {}, doc::IndexRange::see("Fruit")});
    doc::AnchoredObject object = doc::AnchoredObject::default_();
    object.item = doc::Item::new_(doc::ItemId(++d.nextId), layer, doc::Shape::Rectangle,
                                  geom::shapes::rectangle(geom::Rect(0, 0, 10, 20)));
    s.insert_object(12, object);

    doc::Table table = doc::Table::new_(++d.nextId, 2, 3, 1, 0, 240);
    table.cells[0].colSpan = 2;
    table.cells[0].text = doc::Story::with_text(doc::StoryId{0}, "merged", doc::ParaFormat{});
    // The cell the merge hides keeps its paragraph style through the round trip.
    doc::ParaFormat hidden;
    hidden.style = "Body";
    table.cells[1].text = doc::Story::with_text(doc::StoryId{0}, "", hidden);
    table.cells[3].text = doc::Story::with_text(doc::StoryId{0}, "cell", doc::ParaFormat{});
    table.cells[3].text.mut().insert_note(4, "A note in a cell.", doc::ParaFormat{});
    s.insert_table(s.text.size(), std::move(table));
    s.insert(s.text.size(), "After.");
    s.insert_note(s.text.size(), "A note.", doc::ParaFormat{});
    d.xrefFormats.push_back({"Quoted", "\"<fullPara />\""});
    d.xrefFormats.push_back({"On page", "page <pageNum />"});

    const std::uint64_t embedded = ++d.nextId;
    d.assets[doc::AssetId(embedded)] = asset(embedded, "embedded.png", std::nullopt);
    const std::uint64_t linked = ++d.nextId;
    d.assets[doc::AssetId(linked)] = asset(linked, "linked.png", std::string(LINKED));
    const doc::LayerId art = d.layers.front().id;
    EXPECT_TRUE(d.insert_item(doc::SpreadRef::doc(1), image_frame(++d.nextId, art, embedded, 320)).has_value());
    EXPECT_TRUE(d.insert_item(doc::SpreadRef::doc(1), image_frame(++d.nextId, art, linked, 420)).has_value());

    doc::Section second_section;
    second_section.start = 1;
    second_section.startNumber = 5;
    second_section.prefix = "B";
    second_section.style = doc::NumberStyle::LowerRoman;
    d.sections.push_back(second_section);
    return d;
}

std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> links(std::string_view path) {
    if (path == LINKED) return std::make_shared<const std::vector<std::uint8_t>>(PNG);
    return std::nullopt;
}

// Written without embedding: the image without a link is embedded all the same, the linked one
// is read back through its link.
std::vector<std::uint8_t> exported(const doc::Document& d) {
    auto bytes = idml::export_::export_idml_with(std::make_shared<const doc::Document>(d), false);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error());
    return bytes.value_or(std::vector<std::uint8_t>{});
}

std::optional<doc::Document> imported(const std::vector<std::uint8_t>& bytes) {
    auto d = im::import_idml_with(bytes, links);
    EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().message());
    if (!d) return std::nullopt;
    return std::move(*d);
}

// The keys whose numbers are identifiers (of items, stories, layers, spreads, pages, assets,
// tables and anchors), and the maps keyed by identifiers. A note's number counts the notes of
// its story and stays as it is.
bool id_key(std::string_view path, std::string_view key) {
    static const std::set<std::string_view> KEYS{"id",     "story",      "layer", "asset",  "parent", "basedOn",
                                                 "frames", "overridden", "table", "target", "endnoteStory",
                                                 "overrides", "items"};
    return KEYS.contains(key) && !(key == "id" && std::regex_search(std::string(path), std::regex("/notes/[0-9]+$")));
}
bool id_map(std::string_view key) { return key == "stories" || key == "assets" || key == "tables"; }

// Every leaf of a JSON value as "path = value", identifiers replaced by their order of first
// appearance (keys in byte order, as the JSON value keeps them).
struct Flat {
    std::map<std::uint64_t, std::uint64_t> ids;
    std::map<std::string, std::string> leaves;

    std::string id(std::uint64_t v) {
        const std::uint64_t next = ids.size() + 1;
        return "#" + std::to_string(ids.try_emplace(v, next).first->second);
    }

    void walk(const json::Value& v, const std::string& path, bool ids_here) {
        if (v.is_object()) {
            const std::string_view last = std::string_view(path).substr(path.rfind('/') + 1);
            for (const auto& [key, child] : v.items()) {
                const bool numbered = id_map(last) && !key.empty() && std::isdigit(static_cast<unsigned char>(key[0]));
                walk(child, path + "/" + (numbered ? id(std::stoull(key)) : key), id_key(path, key));
            }
        } else if (v.is_array()) {
            for (std::size_t i = 0; i < v.size(); ++i) walk(v[i], path + "/" + std::to_string(i), ids_here);
        } else if (ids_here && v.is_number_unsigned()) {
            leaves[path] = id(v.get<std::uint64_t>());
        } else {
            leaves[path] = v.dump();
        }
    }
};

// Drops the members named `key` at every depth.
void erase_everywhere(json::Value& v, std::string_view key) {
    if (v.is_object()) {
        v.erase(std::string(key));
        for (auto& [k, member] : v.items()) erase_everywhere(member, key);
    } else if (v.is_array()) {
        for (json::Value& member : v) erase_everywhere(member, key);
    }
}

// Sets the weight of every stroke record whose swatch is "[None]" to 0.
void unweigh_none_strokes(json::Value& v) {
    if (v.is_object()) {
        if (auto it = v.find("stroke"); it != v.end() && it->is_object() && it->value("swatch", "") == "[None]")
            (*it)["weight"] = 0.0;
        for (auto& [k, member] : v.items()) unweigh_none_strokes(member);
    } else if (v.is_array()) {
        for (json::Value& member : v) unweigh_none_strokes(member);
    }
}

// What a round trip does not keep, each with its reason, made on the document written (and on
// its JSON) to give the document read.
struct Loss {
    const char* why;
    std::function<void(doc::Document&)> on_document;  // none: the document is not changed
    std::function<void(json::Value&)> on_value;
};

const std::vector<Loss>& losses() {
    static const std::vector<Loss> list{
        {"the identifier counter, the times and the edit counts are the reading document's own",
         {},
         [](json::Value& v) {
             v.erase("nextId");
             v.erase("created");
             v.erase("modified");
             erase_everywhere(v, "rev");
         }},
        {"a stroke without a swatch is written with weight 0", {}, unweigh_none_strokes},
        {"the root paragraph style is written with every attribute at its default, and read so",
         [](doc::Document& d) {
             for (doc::ParagraphStyle& s : d.styles_mut().paragraph) {
                 if (s.name != doc::NO_PARAGRAPH_STYLE) continue;
                 const doc::ParaProps para = doc::ParaProps::defaults();
                 doc::ParaAttrs p = doc::ParaProps::common(std::span(&para, 1));
                 p.merge(s.para);
                 s.para = p;
                 const doc::CharProps chars = doc::CharProps::defaults();
                 doc::CharAttrs c = doc::CharProps::common(std::span(&chars, 1));
                 c.merge(s.chars);
                 s.chars = c;
             }
         },
         // Of those defaults, the attributes the writers leave out, or write only when they hold a
         // colour, an offset, a set or a tag, stay unset.
         [](json::Value& v) {
             for (json::Value& style : v["styles"]["paragraph"]) {
                 if (style.value("name", "") != doc::NO_PARAGRAPH_STYLE) continue;
                 for (const char* key : {"bulletChar", "numberStyle", "listSeparator", "opticalMargin",
                                         "koreanCharBreaks", "kinsoku", "paragraphKashidaWidth"})
                     style["para"].erase(key);
                 for (const char* key : {"change", "strikethroughColor", "strikethroughOffset", "strikethroughWeight",
                                         "underlineColor", "underlineOffset", "underlineWeight", "xmlTag"})
                     style["chars"].erase(key);
             }
         }},
        {"a paragraph style is written with itself as next style when it has none; naming itself reads "
         "as none",
         [](doc::Document& d) {
             for (doc::ParagraphStyle& s : d.styles_mut().paragraph)
                 if (s.nextStyle == s.name) s.nextStyle.reset();
         },
         {}},
        {"a paragraph style based on nothing is written based on the root style",
         [](doc::Document& d) {
             for (doc::ParagraphStyle& s : d.styles_mut().paragraph)
                 if (!s.basedOn && s.name != doc::NO_PARAGRAPH_STYLE) s.basedOn = std::string(doc::NO_PARAGRAPH_STYLE);
         },
         {}},
        {"each level of the style groups holds its styles before its groups",
         [](doc::Document& d) {
             std::ranges::stable_partition(d.styles_mut().paragraph, [](const doc::ParagraphStyle& s) {
                 return s.name.starts_with('[') || s.name.find('/') == std::string::npos;
             });
         },
         {}},
        {"a see reference is written in the index, not in the text, and is read back at the start of "
         "the first story with text",
         [](doc::Document& d) {
             std::vector<doc::IndexRef> sees;
             d.stories.for_each_mut([&](doc::Shared<doc::Story>& shared) {
                 doc::Story& s = doc::make_mut(shared);
                 for (std::size_t k = s.indexRefs.size(); k-- > 0;) {
                     if (s.indexRefs[k]->range.kind != doc::IndexRange::Kind::See) continue;
                     std::size_t at = 0;
                     for (std::size_t n = 0;; ++n) {
                         at = s.text.find("\xEE\x80\x8D", n ? at + 3 : 0);
                         if (n == k) break;
                     }
                     sees.insert(sees.begin(), *s.indexRefs[k]);
                     s.delete_(at, at + 3);
                 }
             });
             for (const auto& [id, shared] : d.stories) {
                 if (shared->text.empty()) continue;
                 doc::Story& s = doc::make_mut(d.stories[id]);
                 for (std::size_t i = sees.size(); i-- > 0;) s.insert_index_ref(0, sees[i]);
                 break;
             }
         },
         {}},
    };
    return list;
}

std::map<std::string, std::string> flat(const json::Value& v) {
    Flat f;
    f.walk(v, "", false);
    return std::move(f.leaves);
}

// The differences between two flattened documents, one line each.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [path, value] : a) {
        const auto it = b.find(path);
        if (it == b.end()) out += "- " + path + " = " + value + "\n";
        else if (it->second != value) out += "~ " + path + " = " + value + " -> " + it->second + "\n";
    }
    for (const auto& [path, value] : b)
        if (!a.contains(path)) out += "+ " + path + " = " + value + "\n";
    return out;
}

TEST(ExportRoundTrip, CorpusReadsBackTheSame) {
    const doc::Document d0 = corpus();
    ASSERT_TRUE(d0.check().has_value()) << d0.check().error().message();
    ASSERT_EQ(d0.parents.size(), 1u);
    ASSERT_EQ(d0.spreads.size(), 2u);
    const auto bytes = exported(d0);

    // The package itself: a sound archive, every part well-formed, every reference resolved.
    int status = 0;
    const std::string tested = export_helpers::run_on(bytes, "unzip -t", status);
    EXPECT_EQ(status, 0) << tested;
    const std::string checked =
        export_helpers::run_on(bytes, std::string("python3 ") + BRIVANE_TEST_DATA + "/check_idml.py", status);
    EXPECT_EQ(status, 0) << checked;
    auto zip = pkg::ZipReader::open(bytes);
    ASSERT_TRUE(zip.has_value());
    for (std::size_t i = 1; i < zip->entries().size(); ++i)
        EXPECT_EQ(export_helpers::lint(zip->read(i).value_or("")), "") << zip->entries()[i].name;

    auto d1 = imported(bytes);
    ASSERT_TRUE(d1);
    EXPECT_TRUE(d1->check().has_value()) << d1->check().error().message();

    doc::Document want = d0;
    for (const Loss& loss : losses())
        if (loss.on_document) loss.on_document(want);
    // The images' bytes are not part of the JSON: both come back, the linked one through its link.
    ASSERT_EQ(d1->assets.size(), 2u);
    for (const auto& [id, a] : d1->assets) EXPECT_EQ(std::vector<std::uint8_t>(a->data().begin(), a->data().end()), PNG);

    json::Value want_value = json::to_value(want);
    json::Value got_value = json::to_value(*d1);
    for (const Loss& loss : losses()) {
        if (!loss.on_value) continue;
        loss.on_value(want_value);
        loss.on_value(got_value);
    }
    EXPECT_EQ(differences(flat(want_value), flat(got_value)), "");

    // A fixed point: what was read writes the same bytes after another round.
    const auto again = exported(*d1);
    auto d2 = imported(again);
    ASSERT_TRUE(d2);
    EXPECT_EQ(exported(*d2), again);
}

// Endnotes go out as endnotes: each reference an `Endnote` naming the `EndnoteRange` of the
// endnote story that holds its text, and they come back as endnotes of their story, shown in
// the endnote story, whose text is then the notes numbered again.
TEST(ExportRoundTrip, EndnotesKeepTheirReferencesAndText) {
    doc::NewDocument settings;
    settings.pages = 2;
    doc::Document d = doc::Document::new_(settings);
    const auto body = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "Body text",
                                       doc::ParaFormat{});
    ASSERT_TRUE(body);
    doc::Story& story = *d.story_mut(body->second);
    story.insert_endnote(4, "First note", doc::ParaFormat{});
    story.insert_endnote(story.text.size(), "Second note", doc::ParaFormat{});
    const auto notes = d.add_text_frame(doc::SpreadRef::doc(1), {36, 36, 300, 300}, d.layers.front().id, "",
                                        doc::ParaFormat{});
    ASSERT_TRUE(notes);
    d.endnoteStory = notes->second;
    d.sync_endnote_story();
    const std::string shown = d.story(notes->second)->text.str();

    auto bytes = idml::export_::export_idml_with(std::make_shared<const doc::Document>(d), false, nullptr);
    ASSERT_TRUE(bytes) << bytes.error();
    std::string parts;
    auto zip = pkg::ZipReader::open(*bytes);
    ASSERT_TRUE(zip.has_value());
    for (std::size_t i = 0; i < zip->entries().size(); ++i) parts += zip->read(i).value_or("");
    for (const char* written : {"<Endnote Self=", "EndnoteTextRange=", "<EndnoteRange Self=", "SourceEndnote=",
                                "IsEndnoteStory=\"true\""})
        EXPECT_NE(parts.find(written), std::string::npos) << written;
    auto back = imported(*bytes);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->endnoteStory);
    std::vector<std::string> read;
    for (const doc::Story* s : back->endnote_order())
        for (const auto& note : s->endnotes) read.push_back(note->text.text.str());
    EXPECT_EQ(read, (std::vector<std::string>{"First note", "Second note"}));
    EXPECT_EQ(back->story(*back->endnoteStory)->text.str(), shown);
    EXPECT_TRUE(back->check().has_value()) << back->check().error().message();
}

// A running header from a text variable on every page, as a chapter has it: the variable's
// definition and each instance come back, so every header shows its text again after the trip.
TEST(ExportRoundTrip, TextVariablesAndTheirInstances) {
    doc::NewDocument settings;
    settings.pages = 2;
    doc::Document d = doc::Document::new_(settings);
    doc::ParagraphStyle heading;
    heading.name = "Titre de chapitre";
    d.styles_mut().paragraph.push_back(heading);
    using K = doc::VarKind;
    doc::TextVariable titre =
        doc::TextVariable::new_("Titre", K{K::RunningHeader{"Titre de chapitre", doc::Use::FirstOnPage, false}});
    titre.before = "\u2014 ";
    d.textVariables.push_back(titre);
    const std::size_t index = d.textVariables.size() - 1;
    // The header, in the parent spread, and the heading it shows, on the page.
    std::string mark, last_page;
    json::utf8::append(mark, static_cast<char32_t>(0xE100 + index));
    json::utf8::append(last_page, static_cast<char32_t>(0xE100 + 3));  // "Last Page Number"
    ASSERT_TRUE(d.add_text_frame(doc::SpreadRef::parent(0), {36, 10, 300, 30}, d.layers.front().id,
                                 "Chapitre " + mark + " / " + last_page, doc::ParaFormat{}));
    doc::ParaFormat h;
    h.style = "Titre de chapitre";
    ASSERT_TRUE(d.add_text_frame(doc::SpreadRef::doc(0), {36, 100, 300, 200}, d.layers.front().id, "Les ponts", h));

    std::vector<std::string> warnings;
    auto bytes = idml::export_::export_idml_with(std::make_shared<const doc::Document>(d), false, &warnings);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(warnings, std::vector<std::string>{});
    auto back = imported(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->textVariables, d.textVariables);
    std::vector<std::string> texts;
    for (const auto& [id, story] : back->stories) texts.push_back(story->text.str());
    EXPECT_NE(std::ranges::find(texts, "Chapitre " + mark + " / " + last_page), texts.end());
    // A second trip changes nothing.
    auto again = imported(exported(*back));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->textVariables, d.textVariables);
}

}  // namespace export_round_trip_test
