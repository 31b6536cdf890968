#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/document.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/shared.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "geom/shapes.h"
#include "idml/export.h"
#include "idml/import.h"
#include "idml/xml.h"
#include "json/record.h"
#include "json/utf8.h"

namespace export_story_read_back_test {

using namespace brivane;
namespace ex = brivane::idml::export_;
namespace im = brivane::idml::import_;
namespace xml = brivane::idml::xml;

// The story written as a "Story" element, then parsed and read as the importer reads it. The
// importer is given what the other parts of a package would have told it: the footnote options,
// the names of the cross-reference formats and the index topics.
doc::Story read_back(const doc::Document& d, const doc::Story& story) {
    ex::Ex writer(std::make_shared<doc::Document>(d), false);
    xml::El element("Story");
    for (xml::El& p : writer.story_paras(story)) element.children.emplace_back(std::move(p));
    std::string text;
    element.write(text, 0);
    auto parsed = xml::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    if (!parsed) return doc::Story::new_(story.id);

    im::Importer reader = im::Importer::new_({});
    reader.footnoteOptions = d.footnoteOptions;
    for (std::size_t i = 0; i < d.xrefFormats.size(); ++i)
        reader.xref_format_names["CrossReferenceFormat/f" + std::to_string(i)] = d.xrefFormats[i].name;
    for (const std::vector<std::string>& path : writer.index_topics) reader.topic_paths[ex::topic_self(path)] = path;
    for (std::size_t i = 0; i < d.textVariables.size(); ++i)
        reader.variable_indices["dTextVariablen" + ex::esc_id(d.textVariables[i].name)] = i;
    return reader.story(*parsed, story.id);
}

std::string spelt(std::string_view text) {
    static const std::pair<std::string_view, char32_t> MARKS[] = {
        {"{pn}", 0xE000},   {"{sec}", 0xE001},    {"{col}", 0xE002},  {"{frame}", 0xE003},
        {"{page}", 0xE004}, {"{indent}", 0xE005}, {"{rtab}", 0xE006}, {"{next}", 0xE007},
        {"{en}", 0xE00F},   {"{var}", 0xE100},    {"{lsep}", 0x2028},
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool mark = false;
        for (const auto& [name, c] : MARKS)
            if (text.substr(i).starts_with(name)) {
                json::utf8::append(out, c);
                i += name.size();
                mark = true;
                break;
            }
        if (!mark) out += text[i++];
    }
    return out;
}

doc::CharFormat format(std::string_view json_text) {
    auto f = json::from_text<doc::CharFormat>(json_text);
    EXPECT_TRUE(f.has_value()) << json_text;
    return f ? *f : doc::CharFormat{};
}

// Drops the revisions of a story and of every story within: they count edits and are not
// carried.
void drop_revisions(json::Value& v) {
    if (v.is_object()) {
        v.erase("rev");
        for (auto& [key, member] : v.items()) drop_revisions(member);
    } else if (v.is_array()) {
        for (json::Value& member : v) drop_revisions(member);
    }
}

json::Value value_of(const doc::Story& s) {
    json::Value v = json::to_value(s);
    drop_revisions(v);
    return v;
}

TEST(ExportStoryReadBack, SameStory) {
    struct Case {
        const char* label;
        std::function<void(doc::Story&)> build;
        // The known differences, made on the written story and on its JSON to give the story
        // read back.
        std::function<void(doc::Story&)> differences;
        std::function<void(json::Value&)> value_differences = [](json::Value&) {};
    };
    const auto none = [](doc::Story&) {};
    const auto text = [](std::string_view t) { return [t](doc::Story& s) { s.insert(0, spelt(t)); }; };
    const auto runs = [](std::vector<std::pair<std::string, std::string>> list) {
        return [list](doc::Story& s) {
            for (const auto& [t, f] : list) s.insert_with_raw(s.text.size(), spelt(t), format(f));
        };
    };
    const Case cases[] = {
        {"empty", none, none},
        {"paragraphs and special characters", text("a{pn}b\n{col}c{sec}{indent}{rtab}\n\n{page}x{lsep}y{var}\t"), none},
        {"runs, equal neighbours merged on reading",
         runs({{"ab", R"({"style": "Em"})"},
               {"c\nd", R"({"style": "[None]", "over": {"underline": true, "size": 9}})"},
               {"e", R"({"style": "Em"})"},
               {"f", R"({"style": "Em"})"}}),
         none},
        {"paragraph formats",
         [](doc::Story& s) {
             s.insert(0, "one\ntwo\nthree");
             s.format_paras(0, 0, [](doc::ParaFormat& p) { p.style = "Head"; });
             s.format_paras(4, 4, [](doc::ParaFormat& p) { p.para.mut().spaceBefore = 6; });
         },
         none},
        // The next and previous page numbers are written as the current page number.
        {"next page number", text("a{next}b"), [](doc::Story& s) { s.replace(1, 4, spelt("{pn}")); }},
        // Endnote marks are not written.
        {"endnote mark", text("a{en}b"), [](doc::Story& s) { s.delete_(1, 4); }},
        {"footnotes",
         [](doc::Story& s) {
             s.insert(0, "ab");
             s.insert_note(1, "note\nsecond", doc::ParaFormat{});
             s.insert_note(s.text.size(), "", doc::ParaFormat{});
         },
         none},
        {"table",
         [](doc::Story& s) {
             s.insert(0, "a");
             s.insert_table(1,
                            doc::Table::from_strings(3, {{"x", "y"}, {"z"}}, doc::ParaFormat{}, doc::CharFormat{}, 80));
         },
         none,
         // A table read takes a new id from the reading document's counter.
         [](json::Value& v) {
             json::Value table = v["tables"]["3"];
             table["id"] = 1;
             v["tables"] = json::Value::object({{"1", table}});
             v["paras"][1]["table"] = 1;
         }},
        {"text anchor", [](doc::Story& s) { s.insert(0, "ab"), s.insert_anchor(1, "Here"); }, none},
        // A source's target comes back through the package's hyperlinks, not through its story.
        {"cross-reference",
         [](doc::Story& s) {
             s.insert(0, "ab"), s.insert_xref(1, doc::CrossRef{5, "Page"});
         },
         none, [](json::Value& v) { v["xrefs"][0]["target"] = 0; }},
        {"index marker",
         [](doc::Story& s) {
             s.insert(0, "ab");
             doc::IndexRef ref;
             ref.topics = {"A", "B"};
             ref.range = doc::IndexRange::next_paragraphs(2);
             s.insert_index_ref(1, ref);
         },
         none},
        // A see reference travels in the package's index, not in its story.
        {"see reference",
         [](doc::Story& s) {
             s.insert(0, "ab");
             doc::IndexRef ref;
             ref.topics = {"A"};
             ref.range = doc::IndexRange::see("B");
             s.insert_index_ref(1, ref);
         },
         [](doc::Story& s) { s.delete_(1, 4); }},
        // Character overrides of a paragraph come back on its runs, its line end included.
        {"paragraph character overrides",
         [](doc::Story& s) {
             s.insert(0, "ab\ncd");
             s.format_paras(0, 0, [](doc::ParaFormat& p) { p.chars.mut().size = 9; });
         },
         [](doc::Story& s) {
             s.format_paras(0, 0, [](doc::ParaFormat& p) { p.chars = doc::CharAttrs{}; });
             s.format_chars(0, 3, [](doc::CharFormat& f) { f.over.mut().size = 9; });
         }},
        {"anchored object",
         [](doc::Story& s) {
             s.insert(0, "ab");
             doc::AnchoredObject o = doc::AnchoredObject::default_();
             o.item.id = doc::ItemId(0x50);
             o.item.path = geom::shapes::rectangle(geom::Rect(0, 0, 10, 20));
             doc::AnchorPosition::Custom c;
             c.ref_point = 7;
             c.object_point = 2;
             c.x_offset = 3;
             o.position = c;
             s.insert_object(1, o);
         },
         none,
         // An anchored item read takes a new id from the reading document's counter.
         [](json::Value& v) { v["objects"][0]["item"]["id"] = 1; }},
    };
    doc::Document d;
    d.xrefFormats = {{"Page", "<pageNum />"}};
    for (const Case& c : cases) {
        doc::Story story = doc::Story::new_(doc::StoryId{1});
        c.build(story);
        ASSERT_TRUE(story.check().has_value()) << c.label << ": " << story.check().error();
        doc::Story want = story;
        c.differences(want);
        want.normalize();
        json::Value want_value = value_of(want);
        c.value_differences(want_value);
        EXPECT_EQ(value_of(read_back(d, story)), want_value) << c.label;
    }
}

}  // namespace export_story_read_back_test
