/*
 * Checks the element that Ex::image_el builds for a placed picture: its whole text once, then
 * cases for the link, the embedding, the resolution and the wrapping of long contents. The tests
 * use an Ex over an otherwise empty document whose identifier counter is fixed, so the Self values
 * in the expected text can be predicted. The asset and the graphic go straight into image_el and
 * are never registered in that document.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/item/graphic.h"
#include "doc/resources.h"
#include "export_helpers.h"
#include "idml/export.h"

namespace export_image_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::written;

// The name is fixed because the URI falls back to it when there is no link, giving "file:pic.png".
// Empty bytes leave a.bytes null, which stands for an asset whose data isn't held and so can't be
// embedded.
doc::Asset asset(std::string mime, std::optional<std::string> link, std::vector<std::uint8_t> bytes) {
    doc::Asset a;
    a.name = "pic.png";
    a.mime = std::move(mime);
    a.link = std::move(link);
    if (!bytes.empty()) a.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return a;
}

doc::Graphic graphic(double w, double h) {
    doc::Graphic g;
    g.size = {w, h};
    return g;
}

// With nextId at 0x100 the first identifier handed out is u201, which the expected text in
// WholeElement depends on.
Ex state(bool embed) {
    auto d = std::make_shared<doc::Document>();
    d->nextId = 0x100;
    return Ex(d, embed);
}

TEST(ExportImage, WholeElement) {
    Ex ex = state(false);
    // There is no link, so the bytes are embedded although the embed option is off: "abc" becomes
    // the base64 text YWJj.
    doc::Asset a = asset("image/png", std::nullopt, {'a', 'b', 'c'});
    // 600 pixels over 144 points, which is two inches, give 300 per inch, and 300 over 72 points
    // give the same. The 0.5 scale of the item transform doesn't enter: ActualPpi stays 300, not
    // 600.
    a.pixels = {{600, 300}};
    doc::Graphic g = graphic(144, 72);
    g.xf = geom::Affine(0.5, 0, 0, 0.5, 10, 20);
    EXPECT_EQ(written(ex.image_el(a, g)),
              "<Image Self=\"u201\" ActualPpi=\"300 300\" ItemTransform=\"0.5 0 0 0.5 10 20\">\n"
              "\t<Properties>\n"
              "\t\t<Contents><![CDATA[YWJj]]></Contents>\n"
              "\t\t<GraphicBounds Left=\"0\" Top=\"0\" Right=\"144\" Bottom=\"72\"/>\n"
              "\t</Properties>\n"
              "\t<Link Self=\"u202\" AssetURL=\"$ID/\" AssetID=\"$ID/\" LinkResourceURI=\"file:pic.png\" "
              "LinkResourceFormat=\"$ID/Portable Network Graphics (PNG)\" StoredState=\"Embedded\" "
              "LinkClassID=\"35906\" LinkClientID=\"257\" LinkResourceModified=\"false\" "
              "LinkObjectModified=\"false\" ShowInUI=\"true\" CanEmbed=\"true\" CanUnembed=\"true\" "
              "CanPackage=\"true\" ImportPolicy=\"NoAutoImport\" ExportPolicy=\"NoAutoExport\"/>\n"
              "</Image>\n");
    // the next image goes on from the counter: two identifiers each
    EXPECT_EQ(ex.image_el(a, g).get("Self"), "u203");
    // The counter holds the last identifier handed out: u201 to u204 went to two images and their
    // links.
    EXPECT_EQ(ex.counter, 0x204u);
}

TEST(ExportImage, EmbeddingAndLinks) {
    struct Case {
        bool embed_option;
        std::string mime;
        std::optional<std::string> link;
        std::vector<std::uint8_t> bytes;
        std::string element, uri, format, stored;
        bool contents;
    };
    // The first three rows share one link and show that embedding a linked asset takes both the
    // option and some bytes. A missing link falls back to the asset's name, while an empty link
    // stays empty and gives just "file:". Backslashes become slashes; space, # and % are escaped
    // but é is kept; an https address passes unchanged. A type without its own format name, such
    // as image/webp, is written as PNG.
    const Case cases[] = {
        {false,
         "image/png",
         "/x/a.png",
         {1, 2},
         "Image",
         "file:/x/a.png",
         "Portable Network Graphics (PNG)",
         "Normal",
         false},
        {true,
         "image/png",
         "/x/a.png",
         {1, 2},
         "Image",
         "file:/x/a.png",
         "Portable Network Graphics (PNG)",
         "Embedded",
         true},
        {true,
         "image/png",
         "/x/a.png",
         {},
         "Image",
         "file:/x/a.png",
         "Portable Network Graphics (PNG)",
         "Normal",
         false},
        {false, "image/jpeg", std::nullopt, {}, "Image", "file:pic.png", "JPEG", "Normal", false},
        {false,
         "image/jpeg",
         "/Users/a b/#1%.png",
         {},
         "Image",
         "file:/Users/a%20b/%231%25.png",
         "JPEG",
         "Normal",
         false},
        {false, "image/tiff", "C:\\Pics\\a b.tif", {}, "Image", "file:C:/Pics/a%20b.tif", "TIFF", "Normal", false},
        {false,
         "image/gif",
         "https://example.com/a.gif",
         {},
         "Image",
         "https://example.com/a.gif",
         "GIF",
         "Normal",
         false},
        {false, "image/gif", "dir\\é.gif", {}, "Image", "file:dir/é.gif", "GIF", "Normal", false},
        {false, "image/webp", "", {}, "Image", "file:", "Portable Network Graphics (PNG)", "Normal", false},
        {false,
         "application/pdf",
         "/d/a.pdf",
         {},
         "PDF",
         "file:/d/a.pdf",
         "Adobe Portable Document Format (PDF)",
         "Normal",
         false},
    };
    for (const Case& c : cases) {
        Ex ex = state(c.embed_option);
        const El e = ex.image_el(asset(c.mime, c.link, c.bytes), graphic(10, 10));
        const std::string label = c.mime + " " + c.link.value_or("(none)");
        EXPECT_EQ(e.name, c.element) << label;
        // Link has to be the last child, after the properties; std::get throws if that node isn't
        // an element.
        const El& link = std::get<El>(e.children.back().value);
        EXPECT_EQ(link.get("LinkResourceURI"), c.uri) << label;
        EXPECT_EQ(link.get("LinkResourceFormat"), "$ID/" + c.format) << label;
        EXPECT_EQ(link.get("StoredState"), c.stored) << label;
        EXPECT_EQ(e.prop_el("Contents") != nullptr, c.contents) << label;
    }
}

TEST(ExportImage, ActualPpi) {
    struct Case {
        std::optional<std::array<std::uint32_t, 2>> pixels;
        double w, h;
        std::optional<std::string> ppi;
    };
    // Resolution is worked out per axis as pixels * 72 / points: 100 pixels over 72 points are
    // 100, over 36 points 200. Without a pixel size, or with a zero or negative side, the
    // attribute is left out.
    const Case cases[] = {
        {{{600, 300}}, 144, 72, "300 300"},    {{{100, 100}}, 72, 36, "100 200"},
        {std::nullopt, 144, 72, std::nullopt}, {{{600, 300}}, 0, 72, std::nullopt},
        {{{600, 300}}, 144, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        Ex ex = state(false);
        doc::Asset a = asset("image/png", "/a.png", {});
        a.pixels = c.pixels;
        const El e = ex.image_el(a, graphic(c.w, c.h));
        const auto ppi = e.get("ActualPpi");
        // Copied into an optional string so that an absent attribute compares equal to nullopt
        // instead of being dereferenced.
        EXPECT_EQ(ppi ? std::optional<std::string>(*ppi) : std::nullopt, c.ppi) << c.w << " " << c.h;
    }
}

TEST(ExportImage, LongContentInLinesOfSeventySix) {
    Ex ex = state(true);
    const El e = ex.image_el(asset("image/png", std::nullopt, std::vector<std::uint8_t>(100, 0)), graphic(1, 1));
    const El* contents = e.prop_el("Contents");
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->children.size(), 1u);
    const auto& cdata = std::get<Node::CData>(contents->children[0].value).text;
    // Either CR or LF counts as the line end, so the test fixes the line's length and not the kind
    // of break. The 136 characters split into 76 and 60.
    const auto line_end = cdata.find_first_of("\r\n");
    EXPECT_EQ(line_end, 76u);
    std::string joined;
    for (char c : cdata)
        if (c != '\r' && c != '\n') joined += c;
    EXPECT_EQ(joined.size(), 136u);  // 100 bytes in 34 groups of four
}

}  // namespace export_image_test
