// The IDML package of a document: every part produced in a fixed order (so identifiers and the
// fonts part come out the same every time) and written into a zip archive in package order.

#include <string>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "doc/story.h"
#include "idml/export.h"
#include "pkg/xml_events.h"
#include "pkg/zip.h"

namespace brivane::idml::export_ {

namespace {

constexpr std::string_view IDML_MIMETYPE = "application/vnd.adobe.indesign-idml-package";

constexpr std::string_view CONTAINER_XML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "\t<rootfiles>\n"
    "\t\t<rootfile full-path=\"designmap.xml\" media-type=\"text/xml\"/>\n"
    "\t</rootfiles>\n"
    "</container>\n";

// The id is a separate argument because it is the key of the document's story map. It serves both
// as Self and to recognise the endnote story.
El story_el(Ex& ex, std::uint64_t id, const doc::Story& story) {
    El e("Story");
    e.set("Self", uid(id));
    e.set("AppliedTOCStyle", "n");
    e.set("TrackChanges", "false");
    e.set("StoryTitle", "$ID/");
    El pref("StoryPreference");
    pref.set("OpticalMarginAlignment", "false");
    pref.set("OpticalMarginSize", "12");
    pref.set("FrameType", "TextFrameType");
    pref.set("StoryOrientation", story.vertical ? "Vertical" : "Horizontal");
    pref.set("StoryDirection", story.direction == doc::TextDirection::RightToLeft ? "RightToLeftDirection"
                                                                                  : "LeftToRightDirection");
    e.children.emplace_back(std::move(pref));
    // The endnote story is written from the endnotes, each in a range its reference names.
    const bool endnotes = ex.doc->endnoteStory && ex.doc->endnoteStory->value == id;
    if (endnotes) e.set("IsEndnoteStory", "true");
    // For the endnote story the paragraphs held in the story itself are not used. The paragraphs
    // are moved into the element, not copied.
    for (El& p : endnotes ? ex.endnote_story_paras() : ex.story_paras(story)) e.children.emplace_back(std::move(p));
    return e;
}

// Package parts have a root element of their own around the content, so a story ends up as a Story
// inside the root for that kind.
El wrapped(std::string_view kind, El content) {
    El root = pkg_root(kind);
    root.children.emplace_back(std::move(content));
    return root;
}

}  // namespace

// Parts are produced in one order and listed in another. Stories come first, then styles, parents
// and spreads, while the returned list starts with the container and the design map. Elements draw
// identifiers as they are built, as image_el does, so moving a step here would change the
// identifiers in the output.
std::vector<Part> Ex::build() {
    std::vector<Part> stories, parents, spreads;
    for (const auto& [id, story] : doc->stories) {
        if (!story) continue;
        stories.emplace_back("Stories/Story_" + uid(id.value) + ".xml",
                             part_text(wrapped("Story", story_el(*this, id.value, *story)), &left_out));
    }
    std::string styles = styles_part();
    for (const auto& spread : doc->parents) {
        El e = spread_common(*spread, true, 0);
        // The rename has to happen before the element is moved into its wrapper, since
        // spread_common names it "Spread" in both cases.
        e.name = "MasterSpread";
        parents.emplace_back("MasterSpreads/MasterSpread_" + uid(spread->id.value) + ".xml",
                             part_text(wrapped("MasterSpread", std::move(e)), &left_out));
    }
    std::uint64_t first_page = 0;
    for (const auto& spread : doc->spreads) {
        El e = spread_common(*spread, false, first_page);
        // The index advances after it has been used: spreads of 1, 2 and 2 pages start at 0, 1 and
        // 3.
        first_page += spread->pages.size();
        e.name = "Spread";
        spreads.emplace_back("Spreads/Spread_" + uid(spread->id.value) + ".xml",
                             part_text(wrapped("Spread", std::move(e)), &left_out));
    }
    std::string graphic = part_text(graphic_part(), &left_out);
    std::string fonts = part_text(fonts_part(), &left_out);
    std::string preferences = part_text(preferences_part(), &left_out);
    // The design map is built from the three lists, so this must run before their parts are moved
    // out below.
    std::string designmap_text = designmap(parents, spreads, stories);

    std::vector<Part> out;
    // The 6 stands for the fixed parts added next; a new one should raise it to avoid a
    // reallocation.
    out.reserve(6 + parents.size() + spreads.size() + stories.size());
    out.emplace_back("META-INF/container.xml", std::string(CONTAINER_XML));
    out.emplace_back("designmap.xml", std::move(designmap_text));
    out.emplace_back("Resources/Graphic.xml", std::move(graphic));
    out.emplace_back("Resources/Fonts.xml", std::move(fonts));
    out.emplace_back("Resources/Styles.xml", std::move(styles));
    out.emplace_back("Resources/Preferences.xml", std::move(preferences));
    for (auto* list : {&parents, &spreads, &stories})
        for (Part& p : *list) out.push_back(std::move(p));
    return out;
}

// Returns the archive's bytes, or a message if the archive can't be finished. The warnings pointer
// may be null, in which case the notes are dropped and the export runs the same.
std::expected<std::vector<std::uint8_t>, std::string> export_idml_with(std::shared_ptr<const doc::Document> document,
                                                                         bool embed_images,
                                                                         std::vector<std::string>* warnings) {
    Ex ex(std::move(document), embed_images);
    std::vector<Part> parts = ex.build();
    // The counter is filled through the pointer handed to part_text during build, so it can be
    // read only afterwards.
    if (warnings && ex.left_out > 0) warnings->push_back(pkg::xml::left_out_warning(ex.left_out));
    if (warnings) warnings->insert(warnings->end(), ex.notes.begin(), ex.notes.end());
    // The fastest deflate level, as the native package uses: export is bound to keep pace with save.
    pkg::ZipWriter zip(pkg::ZipWriter::Options{.dos_time = pkg::ZipWriter::EPOCH, .level = 1});
    // The mimetype entry goes first and uncompressed, so that a reader can recognise the package
    // from the leading bytes of the archive without inflating anything.
    zip.add("mimetype", IDML_MIMETYPE, pkg::ZipWriter::Method::Store);
    for (Part& p : parts) zip.add_owned(p.first, std::move(p.second), pkg::ZipWriter::Method::Deflate);
    auto bytes = zip.finish();
    if (!bytes) return std::unexpected("can't write the IDML package: " + bytes.error().detail());
    // The move hands the buffer on to the returned object, which spares a copy of the whole
    // package.
    return std::move(*bytes);
}

}  // namespace brivane::idml::export_
