/*
 * Checks how a graphic inside a frame becomes a placed graphic and an asset. Most tests parse a
 * small frame, pass it through place() and examine the pair it returns: the asset for its name,
 * link, type, pixels and bytes, the graphic for its transform, size, crop and fitting. Where
 * linked files matter, a Reading takes the place of the file system, answers with prepared bytes
 * and notes each path asked for, so a test can tell what was read and also that nothing was. Link
 * paths are tested directly through link_path_in.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "idml/idml.h"
#include "idml/import.h"
#include "idml/tests/import_helpers.h"

namespace import_graphic_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;
using Bytes = std::vector<std::uint8_t>;

// The 24 bytes of a PNG signature and header chunk start: enough to be sized.
Bytes png(std::uint32_t width, std::uint32_t height) {
    // These 16 bytes are followed by two big-endian numbers of four bytes each. A width of 640,
    // for example, becomes 0, 0, 2, 128.
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
    return b;
}

// An importer whose reader answers `answer` for every path and records the paths asked for.
struct Reading {
    std::vector<std::string> asked;
    // While this is empty the reader reports that the file cannot be read.
    std::optional<Bytes> answer;
    doc::AssetBytes given;  // the last buffer handed out
    // Declared last, so the members its reader uses are built before it and destroyed after it.
    Importer im = Importer::new_([this](std::string_view path) -> std::optional<doc::AssetBytes> {
        asked.emplace_back(path);
        if (!answer) return std::nullopt;
        // A new buffer for each request, also kept in given, so that a test can compare the
        // asset's pointer with it.
        given = std::make_shared<const Bytes>(*answer);
        return given;
    });
};

// The frame's graphic and its asset.
std::pair<doc::Graphic, doc::Asset> place(Importer& im, std::string_view frame_text) {
    // EXPECT is used here because ASSERT needs a function that returns void. A failure is
    // therefore recorded and the code goes on: the frame stands in for a missing graphic, and an
    // empty asset for one that was not stored.
    const El frame = element(frame_text);
    const El* graphic = nullptr;
    // The fitting option may come before the graphic, so it is skipped; the last other child is
    // taken.
    for (const El* c : frame.elements())
        if (c->local() != "FrameFittingOption") graphic = c;
    EXPECT_TRUE(graphic) << frame_text;
    const doc::Graphic g = im.graphic(frame, graphic ? *graphic : frame);
    const auto it = im.assets.find(g.asset);
    EXPECT_TRUE(it != im.assets.end());
    return {g, it == im.assets.end() ? doc::Asset{} : it->second};
}

TEST(ImportGraphic, LinkPaths) {
    // A slash before a drive letter goes away only if another slash follows the colon, so /C:
    // stays. Incomplete percent escapes are left as they are, complete ones are decoded, and bytes
    // that are not valid UTF-8 become the replacement character. Backslashes are not changed.
    const struct {
        const char* uri;
        const char* path;
    } cases[] = {
        {"file:///Users/a/b%20c.jpg", "/Users/a/b c.jpg"},
        {"file:/C:/img/x.png", "C:/img/x.png"},
        {"file://host/share/x.png", "host/share/x.png"},
        {"/D:/y.tif", "D:/y.tif"},
        {"/C:", "/C:"},
        {"x%4gy%2", "x%4gy%2"},
        {"100%", "100%"},
        {"%E2%82%ac.png", "\u20ac.png"},
        {"%FF.png", "\uFFFD.png"},
        {"C:\\img\\z.png", "C:\\img\\z.png"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(link_path_in(c.uri), c.path) << c.uri;
}

TEST(ImportGraphic, AssetNamesLinksAndBytes) {
    Reading r;
    r.answer = png(3, 4);
    const auto [g, asset] = place(r.im, R"(<Rectangle><Image>
        <Link LinkResourceURI="file:///Users/a/b%20c.jpg" LinkResourceFormat="$ID/JPEG"/></Image></Rectangle>)");
    // The reader gets the decoded path, not the URI.
    EXPECT_EQ(r.asked, std::vector<std::string>{"/Users/a/b c.jpg"});
    EXPECT_EQ(asset.name, "b c.jpg");
    EXPECT_EQ(asset.link, "/Users/a/b c.jpg");
    EXPECT_EQ(asset.mime, "image/png");  // the bytes say better than the format
    EXPECT_EQ(asset.pixels, (std::array<std::uint32_t, 2>{3, 4}));
    EXPECT_EQ(asset.bytes, r.given);  // the reader's buffer itself, not a copy
    EXPECT_EQ(asset.page, 0u);

    // With no answer set, the asset is still made, but without data. A bare file name is asked for
    // and used as the name, yet it is not kept as a link.
    Reading bare;
    const auto [g2, named] = place(bare.im, R"(<Oval><Image><Link LinkResourceURI="x.png"/></Image></Oval>)");
    EXPECT_EQ(bare.asked, std::vector<std::string>{"x.png"});
    EXPECT_EQ(named.name, "x.png");
    EXPECT_FALSE(named.link);
    EXPECT_TRUE(named.data().empty());

    // Nothing follows the last slash, so the name falls back to image while the link keeps the
    // folder path.
    Reading dir;
    const auto [g3, unnamed] = place(dir.im, R"(<Oval><Image><Link LinkResourceURI="file:///img/"/></Image></Oval>)");
    EXPECT_EQ(unnamed.name, "image");
    EXPECT_EQ(unnamed.link, "/img/");
}

TEST(ImportGraphic, EmbeddedContentsWin) {
    Reading r;
    // A size different from the embedded image, so that the pixels show which source was used.
    r.answer = png(1, 1);
    const std::string contents = idml::base64_encode(png(640, 480));
    const auto [g, asset] = place(r.im, "<Rectangle><Image><Properties><Contents><![CDATA[" + contents +
                                            "]]></Contents></Properties><Link LinkResourceURI=\"file:///a/b.png\"/>"
                                            "</Image></Rectangle>");
    // Embedded contents mean that the reader is not called at all, though the link is still
    // recorded.
    EXPECT_TRUE(r.asked.empty());
    EXPECT_EQ(asset.pixels, (std::array<std::uint32_t, 2>{640, 480}));
    EXPECT_EQ(asset.link, "/a/b.png");
}

// A reader's bytes are kept only when they are a placed-file format within the cap; otherwise
// the asset is made as for an unreadable link.
TEST(ImportGraphic, ReaderBytesAreCheckedBeforeTheyAreKept) {
    const struct {
        Bytes answer;
        std::uint64_t cap;
        bool kept;
    } cases[] = {
        {png(2, 2), 256u << 20, true},
        {Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, 256u << 20, false},
        {png(2, 2), 23, false},
        {png(2, 2), 24, true},
    };
    for (const auto& c : cases) {
        Reading r;
        r.answer = c.answer;
        r.im.max_linked_bytes = c.cap;
        const auto [g, asset] = place(r.im, R"(<Rectangle><EPS ActualPpi="300 300"><Properties>
            <GraphicBounds Left="0" Top="0" Right="72" Bottom="36"/></Properties>
            <Link LinkResourceURI="file:///dev/thing" LinkResourceFormat="$ID/EPS"/></EPS></Rectangle>)");
        EXPECT_EQ(r.asked.size(), 1u);
        EXPECT_EQ(!asset.data().empty(), c.kept) << c.cap;
        EXPECT_EQ(asset.mime, "image/png") << c.cap;  // from the bytes, or from the format word
        // Without usable bytes the size comes from the bounds in points and the resolution: 72 /
        // 72 * 300 = 300 wide and 36 / 72 * 300 = 150 high. Kept bytes take precedence with their
        // own 2 by 2.
        EXPECT_EQ(asset.pixels,
                  c.kept ? (std::array<std::uint32_t, 2>{2, 2}) : (std::array<std::uint32_t, 2>{300, 150}));
        EXPECT_EQ(asset.link, "/dev/thing");
    }
}

TEST(ImportGraphic, TypesAndPixelSizes) {
    // The format word, with or without $ID/, decides over the element's name, so an SVG element
    // with an Adobe PDF link is a PDF. Reversed bounds count by their distance: from 10 to -0.5 at
    // 72 ppi is 10.5, giving 11 pixels, and 1.5 gives 2. A single resolution number or a width of
    // zero gives no size.
    const struct {
        const char* frame;
        const char* mime;
        std::optional<std::array<std::uint32_t, 2>> pixels;
    } cases[] = {
        {R"(<Rectangle><Image/></Rectangle>)", "image/png", std::nullopt},
        {R"(<Rectangle><PDF/></Rectangle>)", "application/pdf", std::nullopt},
        {R"(<Rectangle><Image><Link LinkResourceFormat="$ID/TIFF"/></Image></Rectangle>)", "image/tiff", std::nullopt},
        {R"(<Rectangle><Image><Link LinkResourceFormat="GIF"/></Image></Rectangle>)", "image/gif", std::nullopt},
        {R"(<Rectangle><SVG><Link LinkResourceFormat="$ID/Adobe PDF"/></SVG></Rectangle>)", "application/pdf",
         std::nullopt},
        {R"(<Rectangle><EPS ActualPpi="300 300"><Properties><GraphicBounds Left="0" Top="0" Right="72" Bottom="36"/>
            </Properties></EPS></Rectangle>)",
         "image/png", std::array<std::uint32_t, 2>{300, 150}},
        {R"(<Rectangle><EPS ActualPpi="72 72"><Properties><GraphicBounds Left="10" Top="0" Right="-0.5" Bottom="-1.5"/>
            </Properties></EPS></Rectangle>)",
         "image/png", std::array<std::uint32_t, 2>{11, 2}},
        {R"(<Rectangle><EPS ActualPpi="300"><Properties><GraphicBounds Right="72" Bottom="36"/></Properties></EPS>
            </Rectangle>)",
         "image/png", std::nullopt},
        {R"(<Rectangle><EPS ActualPpi="300 300"><Properties><GraphicBounds Right="0" Bottom="36"/></Properties></EPS>
            </Rectangle>)",
         "image/png", std::nullopt},
    };
    for (const auto& c : cases) {
        // No case has a LinkResourceURI, so no path is asked for, and the name and link are the
        // same throughout.
        Importer im = Importer::new_({});
        const auto [g, asset] = place(im, c.frame);
        EXPECT_EQ(asset.mime, c.mime) << c.frame;
        EXPECT_EQ(asset.pixels, c.pixels) << c.frame;
        EXPECT_EQ(asset.name, "image");
        EXPECT_FALSE(asset.link);
    }
}

TEST(ImportGraphic, GeometryAndFitting) {
    Importer im = Importer::new_({});
    // The counter is raised before use, so the next asset gets 42.
    im.next_id = 41;
    const auto [g, asset] = place(im, R"(<Rectangle>
        <FrameFittingOption AutoFit="true" FittingOnEmptyFrame="None" TopCrop="1" LeftCrop="2" BottomCrop="3"
            RightCrop="4" FittingAlignment="TopLeftAnchor"/>
        <Image ItemTransform="2 0 0 2 5 6"><Properties><GraphicBounds Left="10" Top="20" Right="110" Bottom="70"/>
        </Properties></Image></Rectangle>)");
    EXPECT_EQ(g.asset, doc::AssetId{42});
    EXPECT_EQ(asset.id, doc::AssetId{42});
    // The top left corner of the bounds moves into the transform: x is 2 * 10 + 5 = 25 and y is 2
    // * 20 + 6 = 46. The size then holds just the extent, 100 by 50.
    EXPECT_EQ(g.xf, geom::Affine(2, 0, 0, 2, 25, 46));
    EXPECT_EQ(g.size, (std::array<double, 2>{100, 50}));
    // The order is top, left, bottom, right.
    EXPECT_EQ(g.crop, (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_EQ(g.fitAlign, 0);
    // With AutoFit on, a fitting of None still gives FillProportionally, as does a missing one in
    // the table below.
    EXPECT_EQ(g.autoFit, doc::Fitting::FillProportionally);

    // Alignments run from 0 at the top left to 8 at the bottom right, with 4 as the default.
    // AutoFit must be lower case, so True turns fitting off, but the alignment is read all the
    // same.
    const struct {
        const char* option;
        doc::Fitting fit;
        std::uint8_t align;
    } fits[] = {
        {R"(<FrameFittingOption AutoFit="true" FittingOnEmptyFrame="Proportionally"/>)",
         doc::Fitting::FitProportionally, 4},
        {R"(<FrameFittingOption AutoFit="true" FittingOnEmptyFrame="CenterContent"/>)", doc::Fitting::CenterContent, 4},
        {R"(<FrameFittingOption AutoFit="true"/>)", doc::Fitting::FillProportionally, 4},
        {R"(<FrameFittingOption AutoFit="True" FittingOnEmptyFrame="ContentToFrame" FittingAlignment="BottomRightAnchor"/>)",
         doc::Fitting::None, 8},
        {"", doc::Fitting::None, 4},
    };
    for (const auto& f : fits) {
        Importer fresh = Importer::new_({});
        // A transform with three numbers instead of six is ignored and gives the identity.
        const auto [fitted, a] =
            place(fresh, std::string("<Rectangle>") + f.option + "<Image ItemTransform=\"1 0 0\"/></Rectangle>");
        EXPECT_EQ(fitted.autoFit, f.fit) << f.option;
        EXPECT_EQ(fitted.fitAlign, f.align) << f.option;
        EXPECT_EQ(fitted.xf, geom::Affine()) << f.option;
        EXPECT_EQ(fitted.size, (std::array<double, 2>{0, 0}));
    }

    // Both numbers are finite, but -1e308 to 1e308 is a width beyond the range of a double, and so
    // is the shifted origin. The width becomes 0 and the transform the identity, while the height
    // of 1 is kept.
    Importer huge = Importer::new_({});
    const auto [far, b] = place(huge, R"(<Rectangle><Image ItemTransform="1e308 0 0 1e308 0 0"><Properties>
        <GraphicBounds Left="-1e308" Top="0" Right="1e308" Bottom="1"/></Properties></Image></Rectangle>)");
    EXPECT_EQ(far.xf, geom::Affine());
    EXPECT_EQ(far.size, (std::array<double, 2>{0, 1}));
}

}  // namespace import_graphic_test
