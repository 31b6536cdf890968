/*
 * Checks the whole IDML archive: its entries and their order, how they are stored, whether the
 * references between parts resolve, and whether the importer reads back what was exported.
 * Documents are built in steps, from empty_doc to sample, to richer or a sample with nested
 * tables, then exported to bytes in memory. Those bytes are examined through the project's own zip
 * reader and importer, and through unzip, zipinfo, xmllint and a Python script, which need to be
 * installed where the tests run.
 */
#include <algorithm>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/nesting.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "export_helpers.h"
#include "idml/export.h"
#include "idml/import_package.h"
#include "pkg/zip.h"

namespace export_package_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::run_on;

// A failed export is recorded with its error text and gives back empty bytes, so the caller goes
// on and its later checks fail as well. Tests that expect a failure call export_idml_with
// directly.
std::vector<std::uint8_t> exported(std::shared_ptr<const doc::Document> d) {
    auto bytes = export_idml_with(std::move(d), true);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error());
    return bytes.value_or(std::vector<std::uint8_t>{});
}

// (name, content) of every entry, in archive order.
std::vector<std::pair<std::string, std::string>> entries(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    auto zip = pkg::ZipReader::open(bytes);
    EXPECT_TRUE(zip.has_value());
    // The EXPECT above doesn't stop the function, and ASSERT can't be used in one that returns a
    // value, so this return keeps a failed open from being dereferenced.
    if (!zip) return out;
    // An entry that can't be read stays in the list with a marker as its content, so names and
    // order can still be compared.
    for (std::size_t i = 0; i < zip->entries().size(); ++i)
        out.emplace_back(zip->entries()[i].name, zip->read(i).value_or("(unreadable)"));
    return out;
}

// The styles are set to an empty table, so this document has no paragraph styles at all, not even
// the built-in ones.
std::shared_ptr<doc::Document> empty_doc() {
    auto d = std::make_shared<doc::Document>();
    d->styles = std::make_shared<doc::Styles>();
    return d;
}

// Four facing pages (spreads of 1, 2 and 1 pages), a threaded text frame, and a second story
// set vertical and right to left.
std::shared_ptr<doc::Document> sample() {
    doc::NewDocument settings;
    settings.pages = 4;
    settings.primaryTextFrame = true;
    auto d = std::make_shared<doc::Document>(doc::Document::new_(settings));
    auto added = d->add_text_frame(doc::SpreadRef::doc(0), {100, 100, 300, 300}, d->layers.front().id,
                                   "Tate\ngaki", doc::ParaFormat{});
    EXPECT_TRUE(added.has_value());
    if (added) {
        // added->second identifies the new frame's story. Stories sit behind shared pointers, so
        // they are changed through make_mut.
        doc::Story& s = doc::make_mut(d->stories[added->second]);
        s.vertical = true;
        s.direction = doc::TextDirection::RightToLeft;
    }
    // The threaded story is taken to be the first entry of d->stories, ahead of the one added
    // above. TablesNestedToTheModelsLimitReadBack finds it the same way.
    auto& primary = doc::make_mut(d->stories[d->stories.begin()->first]);
    primary.insert(0, "Hello\nworld");
    return d;
}

TEST(ExportPackage, EmptyDocumentArchive) {
    const auto bytes = exported(empty_doc());
    const auto got = entries(bytes);
    std::vector<std::string> names;
    for (const auto& [name, content] : got) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "designmap.xml",
                                               "Resources/Graphic.xml", "Resources/Fonts.xml",
                                               "Resources/Styles.xml", "Resources/Preferences.xml"}));
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0].second, "application/vnd.adobe.indesign-idml-package");
    // The container part doesn't depend on the document, so its exact size can be pinned.
    EXPECT_EQ(got[1].second.size(), 240u);
    // Starts at 1 because the first entry, mimetype, is plain text and not XML.
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(lint(got[i].second), "") << got[i].first;
}

TEST(ExportPackage, ArchiveLayout) {
    const auto bytes = exported(sample());
    int status = 0;
    // run_on puts the bytes in a temporary file and appends its path to the command, so a tool
    // independent of the project's zip code judges the archive.
    const std::string tested = run_on(bytes, "unzip -t", status);
    EXPECT_EQ(status, 0) << tested;
    const std::string info = run_on(bytes, "zipinfo -v", status);
    EXPECT_EQ(status, 0) << info;
    // The first entry: "mimetype", stored, no extra field; every entry dated 1980-01-01.
    const auto first = info.find("Central directory entry #1:");
    // The second heading marks where the first entry's block ends; without that cut, the searches
    // below could match a later entry.
    const auto second = info.find("Central directory entry #2:");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    const std::string one = info.substr(first, second - first);
    EXPECT_NE(one.find("mimetype"), std::string::npos) << one;
    EXPECT_TRUE(std::regex_search(one, std::regex(R"(compression method:\s+none \(stored\))"))) << one;
    EXPECT_TRUE(std::regex_search(one, std::regex(R"(length of extra field:\s+0 bytes)"))) << one;
    const auto count = [&](const std::regex& re) {
        return std::distance(std::sregex_iterator(info.begin(), info.end(), re), std::sregex_iterator());
    };
    const auto dated = count(std::regex(R"(file last modified on \(DOS date/time\):\s+1980 Jan 1 00:00:00)"));
    const auto entries_seen = count(std::regex(R"(file last modified on \(DOS date/time\):)"));
    // Equal counts mean that no entry has another date. The check after it keeps this from passing
    // on nothing: if zipinfo's wording didn't match, both counts would be 0. The sample must
    // exceed 7, since spreads and stories come on top of the seven fixed parts.
    EXPECT_EQ(dated, entries_seen);
    EXPECT_GT(entries_seen, 7);
    EXPECT_EQ(one.find("deflated"), std::string::npos);
    // Only the first entry has to be stored; at least one later entry must be compressed.
    EXPECT_NE(info.substr(second).find("deflated"), std::string::npos);
}

TEST(ExportPackage, ReferencesResolve) {
    // The script's path comes from the build through BRIVANE_TEST_DATA, and run_on adds the
    // package's path as the last argument.
    const std::string checker = std::string("python3 ") + BRIVANE_TEST_DATA + "/check_idml.py";
    int status = 0;
    std::string said = run_on(exported(sample()), checker, status);
    EXPECT_EQ(status, 0) << said;
    // Without paragraph styles the fixed "[None]" cell style and the added "[Basic Text Frame]"
    // still name the built-in paragraph styles, as the styles part always writes them.
    said = run_on(exported(empty_doc()), checker + " --bare-styles", status);
    EXPECT_EQ(status, 0) << said;
}

TEST(ExportPackage, PartsInOrder) {
    const auto d = sample();
    const auto got = entries(exported(d));
    std::vector<std::string> names;
    for (const auto& [name, content] : got) names.push_back(name);
    std::vector<std::string> want{"mimetype",
                                  "META-INF/container.xml",
                                  "designmap.xml",
                                  "Resources/Graphic.xml",
                                  "Resources/Fonts.xml",
                                  "Resources/Styles.xml",
                                  "Resources/Preferences.xml"};
    // The expected names follow the document's own containers: parents, then spreads, then
    // stories, with the object's identifier in the file name.
    for (const auto& p : d->parents) want.push_back("MasterSpreads/MasterSpread_" + uid(p->id.value) + ".xml");
    for (const auto& s : d->spreads) want.push_back("Spreads/Spread_" + uid(s->id.value) + ".xml");
    for (const auto& [id, s] : d->stories) want.push_back("Stories/Story_" + uid(id.value) + ".xml");
    EXPECT_EQ(names, want);

    std::vector<std::string> page_names;
    for (const auto& [name, content] : got) {
        if (name.ends_with(".xml")) {
            EXPECT_EQ(lint(content), "") << name;
        }
        if (name.starts_with("Spreads/")) {
            // The space after "<Page" keeps out elements whose names merely begin with Page.
            for (auto at = content.find("<Page "); at != std::string::npos; at = content.find("<Page ", at + 1)) {
                // 7 is the length of the searched text, from the leading space to the opening
                // quote, so n is where the value starts. The space keeps longer attribute names
                // that end in Name from matching.
                const auto n = content.find(" Name=\"", at) + 7;
                page_names.push_back(content.substr(n, content.find('"', n) - n));
            }
        }
        if (name.starts_with("Stories/")) {
            // Only the second story contains "Tate", so the text tells which of the two settings
            // this part must carry.
            const bool vertical = content.find("Tate") != std::string::npos;
            EXPECT_NE(content.find(vertical ? "StoryOrientation=\"Vertical\" StoryDirection=\"RightToLeftDirection\""
                                            : "StoryOrientation=\"Horizontal\" StoryDirection=\"LeftToRightDirection\""),
                      std::string::npos)
                << name;
        }
    }
    // The spread after the two-page spread starts at the fourth page.
    EXPECT_EQ(page_names, (std::vector<std::string>{"1", "2", "3", "4"}));
}

// When the archive writer fails (here two spreads sharing an identifier name one entry twice),
// the export says so with the writer's text instead of handing out a short package.
TEST(ExportPackage, ArchiveFailureIsAnError) {
    auto d = sample();
    d->spreads.push_back(d->spreads.front());
    const auto bytes = export_idml_with(d, true);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), "can't write the IDML package: File already exists");
}

TEST(ExportPackage, SameBytesEveryTime) {
    const auto d = sample();
    // Two exports of one unchanged document must agree byte for byte, which a time stamp, a random
    // value or an unstable order in the output would break.
    EXPECT_EQ(exported(d), exported(d));
}

// The sample with grouped paragraph styles, spot and tint swatches, three layers and two sections.
std::shared_ptr<doc::Document> richer() {
    auto d = sample();
    export_helpers::add_grouped_paragraph_styles(d->styles_mut());
    color::Swatch spot;
    spot.name = "Spot";
    spot.value = color::SwatchValue::Color{color::Color::cmyk(0, 1, 1, 0), color::ColorType::Spot};
    color::Swatch tint;
    tint.name = "Spot 40%";
    tint.value = color::SwatchValue::Tint{"Spot", 0.4f};
    d->swatches.push_back(spot);
    d->swatches.push_back(tint);
    for (const char* name : {"Upper", "Middle"}) {
        doc::Layer layer = d->layers.front();
        // A copied layer carries its source's identifier, so it takes a fresh one from the
        // document's counter; two layers must not share one.
        layer.id = doc::LayerId{++d->nextId};
        layer.name = name;
        // Inserting at the front gives the order Middle, Upper and then the original layer, which
        // ReadsBack compares unsorted.
        d->layers.mut().insert(d->layers.mut().begin(), layer);
    }
    doc::Section second;
    second.start = 2;
    second.startNumber = 10;
    second.prefix = "B";
    d->sections.push_back(second);
    return d;
}

TEST(ExportPackage, ReadsBack) {
    const auto d0 = richer();
    const auto bytes = exported(d0);
    // The checks below compare contents and names rather than identifiers.
    auto d1 = idml::import_::import_idml_with(bytes, idml::import_::default_reader);
    ASSERT_TRUE(d1.has_value()) << d1.error().message();
    EXPECT_TRUE(d1->check().has_value());
    std::vector<std::string> texts0, texts1;
    for (const auto& [id, s] : d0->stories) texts0.push_back(s->text.str());
    for (const auto& [id, s] : d1->stories) texts1.push_back(s->text.str());
    EXPECT_EQ(texts1, texts0);
    std::size_t pages0 = 0, pages1 = 0;
    for (const auto& s : d0->spreads) pages0 += s->pages.size();
    for (const auto& s : d1->spreads) pages1 += s->pages.size();
    EXPECT_EQ(pages1, pages0);
    std::vector<std::string> styles0, styles1, layers0, layers1;
    for (const auto& p : d0->styles->paragraph) styles0.push_back(p.name);
    for (const auto& p : d1->styles->paragraph) styles1.push_back(p.name);
    // The styles part writes each level's styles before its groups, so grouped styles come back
    // after the ungrouped ones: the names are kept, their order is not.
    std::ranges::sort(styles0);
    std::ranges::sort(styles1);
    EXPECT_EQ(styles1, styles0);
    for (const auto& l : d0->layers) layers0.push_back(l.name);
    for (const auto& l : d1->layers) layers1.push_back(l.name);
    EXPECT_EQ(layers1, layers0);
    ASSERT_EQ(d1->sections.size(), 2u);
    EXPECT_EQ(d1->sections[1].start, 2u);
    EXPECT_EQ(d1->sections[1].startNumber, 10u);
    // Swatches are looked up by name, so others in the read document don't disturb the check.
    const auto swatch_named = [&](std::string_view name) {
        for (const auto& s : d1->swatches)
            if (s.name == name) return true;
        return false;
    };
    EXPECT_TRUE(swatch_named("Spot"));
    EXPECT_TRUE(swatch_named("Spot 40%"));
    // Exporting what was read gives a fixed point.
    auto shared1 = std::make_shared<doc::Document>(std::move(*d1));
    // d1 was moved from just before, so checks on it must stay above. This package, and not the
    // first, is the reference: reading may reorder things once, as with grouped styles, but a
    // second round has to reproduce the same bytes.
    const auto again = exported(shared1);
    auto d2 = idml::import_::import_idml_with(again, idml::import_::default_reader);
    ASSERT_TRUE(d2.has_value());
    EXPECT_EQ(exported(std::make_shared<doc::Document>(std::move(*d2))), again);
}

// A table whose one cell holds "level {level}" and, down to `levels`, the next table.
doc::Table nested_table(std::size_t level, std::size_t levels) {
    doc::Table t = doc::Table::from_strings(level, {{"level " + std::to_string(level)}}, doc::ParaFormat::default_(),
                                            doc::CharFormat::default_(), 100);
    // The recursion ends when level reaches levels, so nested_table(1, 3) gives three tables, one
    // inside the other.
    if (level < levels) {
        doc::Story& cell = t.cells[0].text.mut();
        // Goes in at the end of the cell's text, after the "level" words.
        cell.insert_table(cell.text.size(), nested_table(level + 1, levels));
    }
    return t;
}

// What the model holds the package holds and reads back; one level more the reader refuses,
// saying why, since the document could not be saved.
TEST(ExportPackage, TablesNestedToTheModelsLimitReadBack) {
    for (const std::size_t levels : {doc::MAX_NESTING, doc::MAX_NESTING + 1}) {
        SCOPED_TRACE(levels);
        auto d = sample();
        doc::Story& primary = doc::make_mut(d->stories[d->stories.begin()->first]);
        primary.insert_table(primary.text.size(), nested_table(1, levels));
        // Makes sure that the built story really has the intended depth; otherwise the results
        // below would say nothing about the limit.
        ASSERT_EQ(doc::nesting_depth(primary), levels);
        const auto bytes = exported(d);
        auto back = idml::import_::import_idml_with(bytes, idml::import_::default_reader);
        // Exporting worked at both depths, as exported() checks; it is the import that refuses the
        // deeper one.
        if (levels > doc::MAX_NESTING) {
            ASSERT_FALSE(back.has_value());
            EXPECT_EQ(back.error().message(),
                      "invalid IDML document: tables, notes and anchored objects nested more than 40 levels deep");
            continue;
        }
        ASSERT_TRUE(back.has_value()) << back.error().message();
        std::size_t deepest = 0;
        // Takes the greatest depth over all the stories, so the test needn't know which one holds
        // the tables after reading.
        for (const auto& [id, s] : back->stories) deepest = std::max(deepest, doc::nesting_depth(*s));
        EXPECT_EQ(deepest, levels);
    }
}

}  // namespace export_package_test
