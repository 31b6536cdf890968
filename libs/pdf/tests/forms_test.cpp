/*
 * Puts form fields and media clips into small PDF files and checks what comes out, first as exact
 * object text and then through other readers. Files from one_page have known objects, so the
 * numbers of added objects can be foretold and their text fetched with body_of. Files from the
 * project's own writer are read back by qpdf, Ghostscript and poppler instead. The expected
 * numbers rest on the order in which add_fields writes: font, check box appearances, field; for
 * media alone, embedded file, file specification, rendition, screen. The last test turns to the
 * step before: it builds a document in memory and checks which frames collect and collect_media
 * take and where on the sheet they land.
 */
#include "pdf/forms.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/resources.h"
#include "files.h"
#include "fonts/fontdb.h"
#include "geom/shapes.h"
#include "pdf/export.h"
#include "pdf/transitions.h"
#include "support.h"

namespace brivane::pdf::forms {
namespace forms_test {
namespace {

using test::bytes_of;
using test::hand_file;
using test::text_of;

// The choices of a combo or list box are no parameter; tests set `options` on the result. A size
// of 0 reaches the file as "0.0 Tf", which in a PDF form lets the reader choose the size.
doc::FormField field(doc::FieldKind kind, std::string name, std::string value = "", bool required = false,
                     bool multiline = false, double size = 0) {
    doc::FormField f;
    f.kind = kind;
    f.name = std::move(name);
    f.value = std::move(value);
    f.required = required;
    f.multiline = multiline;
    f.fontSize = size;
    return f;
}

// The four bytes "moov" are no playable film; they only make the embedded stream's text and its
// /Length 4 easy to compare. The clip sits on sheet 0, the only page of a one_page file.
Media video(bool play, bool loop, std::string mime = "video/mp4") {
    Media m;
    m.sheet = 0;
    m.rect = {1, 2, 3, 4};
    m.name = "clip.mp4";
    m.mime = std::move(mime);
    m.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'m', 'o', 'o', 'v'});
    m.options.playOnPageLoad = play;
    m.options.loop = loop;
    m.options.controls = true;
    return m;
}

std::string body_of(ByteView b, std::uint64_t n) {
    const auto body = transitions::Index(b).body(n);
    return body ? std::string(*body) : "<none>";
}

// Catalog 1, pages 2, one page 3 (with `page_extra` in its dictionary), plus `more` objects.
std::string one_page(const std::string& page_extra = "", std::vector<std::string> more = {}) {
    // hand_file numbers bodies by position, so the order here fixes the references 2 0 R and 3 0
    // R.
    std::vector<std::string> bodies = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                       "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]" + page_extra + ">>"};
    // `more` starts at object 4, the number by which `page_extra` can refer to it. Without `more`,
    // 4 is the first number free for add_fields.
    bodies.insert(bodies.end(), more.begin(), more.end());
    return hand_file(bodies);
}

// Plain ASCII stays a literal string with parentheses and backslashes escaped; other text becomes
// hexadecimal UTF-16, big-endian, after the byte order mark FEFF.
TEST(Forms, PdfString) {
    EXPECT_EQ(pdf_string("Anna"), "(Anna)");
    EXPECT_EQ(pdf_string("a(b)\\"), "(a\\(b\\)\\\\)");
    EXPECT_EQ(pdf_string("\xC3\xA9"), "<FEFF00E9>");
    // A character past U+FFFF needs a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
    // ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    EXPECT_EQ(pdf_string("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");
}

// The object a field becomes (the first after the font, object 5 in a four-object file).
TEST(Forms, FieldObjects) {
    using K = doc::FieldKind;
    // The part that all field kinds share, with two gaps: the name as a PDF string and the font
    // size. /F 4 is the print flag, without which the widget would be missing on paper.
    const std::string widget =
        "/Type/Annot/Subtype/Widget/T{}/Rect[10.00 20.00 110.00 40.00]/F 4/P 3 0 R"
        "/MK<</BC[0.45 0.45 0.45]/BG[1 1 1]>>/DA(/Helv {} Tf 0 g)";
    // The pattern is a std::string and not a constant, so fmt needs runtime() to accept it without
    // its compile-time check.
    auto w = [&](std::string_view t, std::string_view size) { return fmt::format(fmt::runtime(widget), t, size); };
    // Required and a combo box at once, so both flags must meet in /Ff: 131072 for the combo plus
    // 2 for required is 131074. In the same way the required multiline text field below has 4096 +
    // 2 = 4098. The signature field is required too, but its expected text has no /Ff.
    doc::FormField combo = field(K::ComboBox, "C", "b", true);
    combo.options = {"a", "b"};
    doc::FormField list = field(K::ListBox, "L");
    list.options = {"x"};
    const std::pair<doc::FormField, std::string> cases[] = {
        {field(K::TextField, "Name", "Anna", false, false, 12),
         "<<" + w("(Name)", "12.0") + "/FT/Tx/Ff 0/V(Anna)/DV(Anna)>>"},
        {field(K::TextField, "Caf\xC3\xA9"), "<<" + w("<FEFF00430061006600E9>", "0.0") + "/FT/Tx/Ff 0/V()/DV()>>"},
        {field(K::TextField, "M", "", true, true), "<<" + w("(M)", "0.0") + "/FT/Tx/Ff 4098/V()/DV()>>"},
        {combo, "<<" + w("(C)", "0.0") + "/FT/Ch/Ff 131074/Opt[(a) (b)]/V(b)>>"},
        {list, "<<" + w("(L)", "0.0") + "/FT/Ch/Ff 0/Opt[(x)]/V()>>"},
        {field(K::Signature, "S", "", true), "<<" + w("(S)", "0.0") + "/FT/Sig>>"},
        // A check box's field follows its two appearances (5 and 6).
        {field(K::CheckBox, "B", "Off"),
         "<<" + w("(B)", "0.0") + "/FT/Btn/Ff 0/V/Off/AS/Off/AP<</N<</On 5 0 R/Off 6 0 R>>>>>>"},
        {field(K::CheckBox, "B", "", true),
         "<<" + w("(B)", "0.0") + "/FT/Btn/Ff 2/V/Off/AS/Off/AP<</N<</On 5 0 R/Off 6 0 R>>>>>>"},
        {field(K::CheckBox, "B", "Yes"),
         "<<" + w("(B)", "0.0") + "/FT/Btn/Ff 0/V/On/AS/On/AP<</N<</On 5 0 R/Off 6 0 R>>>>>>"},
    };
    const Bytes input = bytes_of(one_page());
    for (const auto& [f, want] : cases) {
        // One field a run, so that each result has the same numbering and a case cannot shift the
        // objects of the next.
        const Field fields[] = {{0, {10, 20, 110, 40}, f}};
        const auto out = add_fields(input, fields, {});
        ASSERT_TRUE(out) << want;
        const bool box = f.kind == K::CheckBox;
        // Object 4 is the font in either case. A text, choice or signature field comes right after
        // it; a check box first needs its two appearances, because its /AP refers to them.
        const std::uint64_t num = box ? 7 : 5;
        EXPECT_EQ(body_of(*out, num), "\n" + want + "\n");
        EXPECT_EQ(body_of(*out, 4), "\n<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>\n");
        // The page had no /Annots, so the list is made and put at the end of its dictionary, with
        // the rest of the text unchanged.
        EXPECT_EQ(body_of(*out, 3),
                  fmt::format("\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Annots[{} 0 R]>>\n", num));
        // With no font passed in, the form's default is Helvetica under the name /Helv.
        // ZapfDingbats is listed for every kind of field here, not just for check boxes.
        EXPECT_EQ(body_of(*out, 1),
                  fmt::format("\n<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[{} 0 R]/NeedAppearances "
                              "true/DA(/Helv 0 Tf 0 g)/DR<</Font<</Helv 4 0 R/ZaDb<</Type/Font/Subtype/Type1/"
                              "BaseFont/ZapfDingbats>>>>>>>>>>\n",
                              num));
        // /Size is the highest object number plus one: 6 after a text field, 8 after a check box.
        EXPECT_EQ(transitions::last_trailer(*out)->size, num + 1);
    }
}

TEST(Forms, CheckBoxAppearances) {
    struct Case {
        geom::Rect rect;
        std::string on;
        std::string off;
    };
    const Case cases[] = {
        {{0, 0, 100, 20},
         "0.45 G 1 w 0.5 0.5 99.00 19.00 re S 0 g 2.40 w 1 J 1 j 22.00 10.40 m 42.00 5.60 l 78.00 15.20 l S",
         "0.45 G 1 w 0.5 0.5 99.00 19.00 re S"},
        {{10, 10, 15, 15},
         "0.45 G 1 w 0.5 0.5 4.00 4.00 re S 0 g 0.80 w 1 J 1 j 1.10 2.60 m 2.10 1.40 l 3.90 3.80 l S",
         "0.45 G 1 w 0.5 0.5 4.00 4.00 re S"},
        {{0, 0, 0.5, 0.5}, "", "0.45 G 1 w 0.5 0.5 0.00 0.00 re S"},
    };
    const Bytes input = bytes_of(one_page());
    for (const auto& c : cases) {
        const Field fields[] = {{0, c.rect, field(doc::FieldKind::CheckBox, "B", "Yes")}};
        const auto out = add_fields(input, fields, {});
        ASSERT_TRUE(out);
        // /BBox starts at the origin wherever the box lies on the page: {10, 10, 15, 15} gives [0
        // 0 5 5]. /Length counts the content alone, without the line break before "endstream".
        auto form = [&](const std::string& content) {
            return fmt::format(
                "\n<</Type/XObject/Subtype/Form/BBox[0 0 {:.2f} {:.2f}]/Length {}>>\nstream\n{}\nendstream\n",
                c.rect.width(), c.rect.height(), content.size(), content);
        };
        // An empty `on` marks a case whose tick is not compared; its unticked appearance still is.
        if (!c.on.empty()) {
            EXPECT_EQ(body_of(*out, 5), form(c.on));
        }
        EXPECT_EQ(body_of(*out, 6), form(c.off));
    }
}

TEST(Forms, Media) {
    const Bytes input = bytes_of(one_page());
    struct Case {
        Media media;
        std::string screen;  // object 7
        std::string rendition;
    };
    // The action names the screen annotation (7) that itself holds the action, so the annotation's
    // number has to be settled before its text is written.
    const std::string action = "<</S/Rendition/OP 0/AN 7 0 R/R 6 0 R>>";
    // Left without its closing ">>", so that a case can add /AA first. /PO in there runs the same
    // action when the page opens.
    const std::string screen =
        "<</Type/Annot/Subtype/Screen/Rect[1.00 2.00 3.00 4.00]/P 3 0 R/F 4/T(clip.mp4)/A" + action;
    // The gaps are the MIME type and the repeat count /RC, where 1 plays the clip once and 0
    // repeats it without end. TEMPACCESS lets a reader write the clip to a temporary file to play
    // it.
    const std::string rendition =
        "<</Type/Rendition/S/MR/N(clip.mp4)/C<</Type/MediaClip/S/MCD/N(clip.mp4)/CT({})/D 5 0 R/P<</TF(TEMPACCESS)>>>>"
        "/P<</BE<</C true/RC {}>>>>>>";
    const Case cases[] = {
        {video(true, false), screen + "/AA<</PO" + action + ">>>>",
         fmt::format(fmt::runtime(rendition), "video/mp4", 1)},
        {video(false, true), screen + ">>", fmt::format(fmt::runtime(rendition), "video/mp4", 0)},
    };
    for (const auto& c : cases) {
        const Media media[] = {c.media};
        const auto out = add_fields(input, {}, media);
        ASSERT_TRUE(out);
        // The slash of the MIME type is written as #2F, since a bare one would start a second
        // name.
        EXPECT_EQ(body_of(*out, 4), "\n<</Type/EmbeddedFile/Subtype/video#2Fmp4/Length 4>>\nstream\nmoov\nendstream\n");
        EXPECT_EQ(body_of(*out, 5), "\n<</Type/Filespec/F(clip.mp4)/UF(clip.mp4)/EF<</F 4 0 R>>>>\n");
        EXPECT_EQ(body_of(*out, 6), "\n" + c.rendition + "\n");
        EXPECT_EQ(body_of(*out, 7), "\n" + c.screen + "\n");
        // Media alone: no font, no form.
        const std::string o = text_of(*out);
        EXPECT_EQ(o.find("/Helvetica"), std::string::npos);
        EXPECT_EQ(o.find("/AcroForm"), std::string::npos);
        // Four new objects, 4 to 7, in a file that had three.
        EXPECT_EQ(transitions::last_trailer(*out)->size, 8u);
        const auto check = test::qpdf_check("media.pdf", *out);
        EXPECT_EQ(check.status, 0) << check.output;
    }
    // A MIME text cannot add entries of its own to the embedded file.
    const Media odd[] = {video(false, false, "video/x>>/Evil 1 0 R<<(é) #")};
    const auto out = add_fields(input, {}, odd);
    ASSERT_TRUE(out);
    // Each delimiter, space, "#" and byte beyond ASCII becomes "#" and two hexadecimal digits, so
    // the whole text stays one name. The "é" is two bytes in UTF-8 and gives #C3#A9.
    EXPECT_NE(text_of(*out).find("/Subtype/video#2Fx#3E#3E#2FEvil#201#200#20R#3C#3C#28#C3#A9#29#20#23/Length 4>>"),
              std::string::npos);
    const auto check = test::qpdf_check("media_odd.pdf", *out);
    EXPECT_EQ(check.status, 0) << check.output;
    // The length 11 is spelled out to keep the zero byte and the "x" behind it; without it the
    // string would end after the nine characters of "video/mp4" and be accepted. A PDF name cannot
    // hold a zero byte, so the whole call is refused.
    const Media nul[] = {video(false, false, std::string("video/mp4\0x", 11))};
    EXPECT_FALSE(add_fields(input, {}, nul));
}

TEST(Forms, AnnotationLists) {
    const Field fields[] = {{0, {1, 1, 50, 20}, field(doc::FieldKind::TextField, "T")}};
    // Links written inline keep their place; the new reference goes before the array's end,
    // not into a link's own /Rect[...].
    const std::string link = "<</Type/Annot/Subtype/Link/Rect[0 0 5 5]/Border[0 0 0]/A<</S/URI/URI(http://x/])>>>>";
    // The link's URI text holds a "]" as well, so the search for the array's end has to skip
    // strings as well as nested arrays.
    const auto inline_links = add_fields(bytes_of(one_page("/Annots[" + link + "]")), fields, {});
    ASSERT_TRUE(inline_links);
    EXPECT_EQ(body_of(*inline_links, 3),
              "\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Annots[" + link + " 5 0 R]>>\n");
    const auto check = test::qpdf_check("inline_links.pdf", *inline_links);
    EXPECT_EQ(check.status, 0) << check.output;

    // An annotation array of its own is rewritten; the page is not.
    const std::string file = one_page("/Annots 4 0 R", {"[ 5 0 R ]", "<</Type/Annot/Subtype/Text/Rect[0 0 1 1]>>"});
    // Objects 4 and 5 are taken by the array and its text annotation, so the font becomes 6 and
    // the field 7.
    const auto indirect = add_fields(bytes_of(file), fields, {});
    ASSERT_TRUE(indirect);
    // The two spaces are expected: one stood before the old "]" and is kept, the other comes with
    // the new reference.
    EXPECT_EQ(body_of(*indirect, 4), "\n[ 5 0 R  7 0 R]\n");
    // An equal offset shows that the page is still found at its first place, so no second copy of
    // it was written.
    EXPECT_EQ(transitions::object(*indirect, 3)->begin, transitions::object(bytes_of(file), 3)->begin);
    const auto check2 = test::qpdf_check("indirect_annots.pdf", *indirect);
    EXPECT_EQ(check2.status, 0) << check2.output;

    // Failures leave nothing: no page ">>", a missing array, a catalog without ">>".
    const std::string failing[] = {
        hand_file({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>", "[/Type/Page]"}),
        one_page("/Annots 9 0 R"),
        one_page("/Annots 4 0 R", {"<<>>"}),
        hand_file({"<</Type/Catalog/Pages 2 0 R", "<</Type/Pages/Kids[3 0 R]/Count 1>>", "<</Type/Page>>"}),
        "short",
    };
    // In the third file /Annots does lead to an object, but to a dictionary and not an array; the
    // last has no cross-reference table at all. The file's text is the message, so that a wrongly
    // accepted one can be told from the rest.
    for (const auto& f : failing) EXPECT_FALSE(add_fields(bytes_of(f), fields, {})) << f;
    // Nothing to add: the same bytes; fields beyond the pages are left out.
    EXPECT_EQ(add_fields(bytes_of(file), {}, {}), bytes_of(file));
    // Sheets count from 0, so 3 lies beyond this file's single page.
    const Field beyond[] = {{3, {1, 1, 50, 20}, field(doc::FieldKind::TextField, "T")}};
    const auto skipped = add_fields(bytes_of(file), beyond, {});
    ASSERT_TRUE(skipped);
    // Leaving out the only field is no failure: the call succeeds and adds no empty form to the
    // catalog.
    EXPECT_EQ(text_of(*skipped).find("/AcroForm"), std::string::npos);
}

// What qpdf reads of a written file's form, once the file passes its check; null when it cannot.
nlohmann::json acroform(const std::string& name, const Bytes& pdf) {
    const auto check = test::qpdf_check(name, pdf);
    EXPECT_EQ(check.status, 0) << check.output;
    const auto json = test::run("qpdf --json --json-key=acroform '" + test::write_temp(name, pdf) + "'");
    EXPECT_EQ(json.status, 0) << json.output;
    // With exceptions turned off, text that is not JSON gives a discarded value, for which
    // is_object() is false; the next line then returns null instead of throwing.
    const auto j = nlohmann::json::parse(json.output, nullptr, false);
    return j.is_object() && j.contains("acroform") ? j.at("acroform") : nlohmann::json();
}

// Fields and media of a written file, read back by qpdf.
TEST(Forms, ReadBackByQpdf) {
    // Pages from the writer and not from one_page: the additions must also fit a file whose layout
    // was not arranged for these tests.
    const Bytes written = test::written_file(2);
    ASSERT_FALSE(written.empty());
    doc::FormField combo = field(doc::FieldKind::ComboBox, "Colour", "Blue");
    combo.options = {"Red", "Blue"};
    const Field fields[] = {
        {0, {10, 10, 110, 30}, field(doc::FieldKind::TextField, "Name", "Anna", false, false, 12)},
        {1, {10, 40, 30, 60}, field(doc::FieldKind::CheckBox, "Agree", "Yes")},
        {1, {10, 70, 110, 90}, combo},
    };
    const Media media[] = {video(true, true)};
    const auto out = add_fields(written, fields, media);
    ASSERT_TRUE(out);
    const nlohmann::json form = acroform("fields.pdf", *out);
    ASSERT_EQ(form["fields"].size(), 3u);
    EXPECT_EQ(form["fields"][0]["fullname"], "Name");
    // qpdf marks a text string in its JSON with "u:", while names such as /Btn and /On keep their
    // slash.
    EXPECT_EQ(form["fields"][0]["value"], "u:Anna");
    EXPECT_EQ(form["fields"][1]["fieldtype"], "/Btn");
    EXPECT_EQ(form["fields"][1]["value"], "/On");
    EXPECT_EQ(form["fields"][2]["choices"], nlohmann::json::array({"Red", "Blue"}));
    // This position counts from 1, so 2 is the page that the field calls sheet 1.
    EXPECT_EQ(form["fields"][2]["pageposfrom1"], 2);
    QPDF q;
    // The buffer is read in place, so `out` must outlive `q`.
    q.processMemoryFile("fields", reinterpret_cast<const char*>(out->data()), out->size());
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].getAnnotations().size(), 2u);  // the screen and the text field
    // The check box and the combo box. The form listing above shows fields only, so it could not
    // tell whether the screen annotation of the first page was attached.
    EXPECT_EQ(pages[1].getAnnotations().size(), 2u);
    EXPECT_FALSE(q.anyWarnings());
    const auto gs = test::ghostscript("fields.pdf", *out);
    EXPECT_EQ(gs.status, 0) << gs.output;
}

// Text fields are filled in a font of the form's resources that holds the document language's
// letters, and check boxes find the font readers tick them with: poppler fills "Łukasz Żak"
// without a font missing.
TEST(Forms, FilledInTheLanguagesLetters) {
    const auto face = fonts::FontDb::global().scoped(0).face("Source Sans 3", "Regular");
    ASSERT_TRUE(face);
    // The language decides which letters the font must carry: Ł, Ż, ą and ś are Polish. The "A"
    // and the "é", which Polish does not use as a letter of its own, show that the font holds more
    // than those.
    const auto font = field_font(*face, "pl-PL", "");
    ASSERT_TRUE(font);
    for (const char32_t ch : {U'\u0141', U'\u017B', U'\u0105', U'\u015B', U'A', U'\u00E9'})
        EXPECT_TRUE(std::ranges::any_of(font->glyphs, [&](const FieldFont::Glyph& g) { return g.ch == ch; }))
            << static_cast<std::uint32_t>(ch);
    // The value below is split after \xBB because a hexadecimal escape takes every hexadecimal
    // digit that follows, and the "a" of "ak" is one.
    const Bytes written = test::written_file(1);
    const Field fields[] = {
        {0, {10, 10, 190, 40}, field(doc::FieldKind::TextField, "Name", "\xC5\x81ukasz \xC5\xBB" "ak", false, false, 12)},
        {0, {10, 50, 30, 70}, field(doc::FieldKind::CheckBox, "Agree", "Yes")},
    };
    // The font goes in as a pointer into the optional, which therefore has to live through the
    // call. With it, the text field's /DA names /QFld where the other tests see /Helv.
    const auto out = add_fields(written, fields, {}, &*font);
    ASSERT_TRUE(out);
    const std::string text = text_of(*out);
    EXPECT_NE(text.find("/DA(/QFld 12.0 Tf 0 g)"), std::string::npos);
    EXPECT_NE(text.find("/QFld "), std::string::npos);
    EXPECT_NE(text.find("/ZaDb<</Type/Font/Subtype/Type1/BaseFont/ZapfDingbats>>"), std::string::npos);
    const auto drawn = test::run("pdftoppm -r 36 -png '" + test::write_temp("filled.pdf", *out) + "' '" +
                                 test::write_temp("filled", {}) + "'");
    EXPECT_EQ(drawn.status, 0) << drawn.output;
    // A font that cannot be found shows up in the messages of pdftoppm, so its output is searched
    // in addition to the exit status.
    EXPECT_EQ(drawn.output.find("couldn't find a font"), std::string::npos) << drawn.output;
    EXPECT_EQ(drawn.output.find("Unknown font tag"), std::string::npos) << drawn.output;
    const auto check = test::qpdf_check("filled.pdf", *out);
    EXPECT_EQ(check.status, 0) << check.output;
}

// Frames whose fields bear one name are one field of the PDF with a widget for each; a frame of
// another kind under that name is a field of its own under the next free name.
TEST(Forms, FieldsOfOneNameAreOneField) {
    const Bytes written = test::written_file(2);
    ASSERT_FALSE(written.empty());
    const Field fields[] = {
        {0, {10, 10, 110, 30}, field(doc::FieldKind::TextField, "email", "a@b.c")},
        {1, {10, 10, 110, 30}, field(doc::FieldKind::TextField, "email", "x")},
        {1, {10, 40, 30, 60}, field(doc::FieldKind::CheckBox, "email", "Yes")},
        {1, {10, 70, 110, 90}, field(doc::FieldKind::TextField, "name")},
    };
    // The first two fields share name and kind and are to become one field with two widgets on
    // different pages, though their values differ. The check box shares the name only and must not
    // join them.
    const auto out = add_fields(written, fields, {});
    ASSERT_TRUE(out);
    const nlohmann::json form = acroform("shared.pdf", *out);
    // Each full name, with the top-level field objects its widgets belong to and their values.
    std::map<std::string, std::set<std::string>> tops;
    std::map<std::string, std::set<std::string>> values;
    for (const auto& f : form["fields"]) {
        const std::string name = f["fullname"];
        // A widget below a shared field has that field as its parent; one that is a field by
        // itself has none and counts as its own top. Two widgets of one field thus put the same
        // object into the set.
        tops[name].insert(f["parent"].is_string() ? f["parent"].get<std::string>() : f["object"].get<std::string>());
        values[name].insert(f["value"].dump());
    }
    // Three names for four frames: "email", "email 2" and "name". The list from qpdf still has
    // four entries, one for each widget.
    ASSERT_EQ(tops.size(), 3u) << form.dump();
    for (const auto& [name, objects] : tops) EXPECT_EQ(objects.size(), 1u) << name;
    EXPECT_EQ(form["fields"].size(), 4u);
    // The two text frames show the first one's value; the check box is "email 2".
    EXPECT_EQ(values["email"], (std::set<std::string>{"\"u:a@b.c\""}));
    EXPECT_EQ(tops.count("email 2"), 1u);
    EXPECT_EQ(tops.count("name"), 1u);
    QPDF q;
    q.processMemoryFile("shared", reinterpret_cast<const char*>(out->data()), out->size());
    // The second page carries one widget of the shared field, the check box and the "name" field.
    EXPECT_EQ(QPDFPageDocumentHelper(q).getAllPages()[1].getAnnotations().size(), 3u);
    EXPECT_FALSE(q.anyWarnings());
}

// ---------------------------------------------------------------------------------------------
// Collecting

doc::Shared<doc::Item> rect_item(std::uint64_t id, geom::Rect r) {
    // The frame's place lies in its path; the item comes back modifiable, so that a test can add a
    // field, hide it or turn it into a group.
    geom::PathData path = geom::shapes::rectangle(r);
    auto item =
        std::make_shared<doc::Item>(doc::Item::new_(doc::ItemId{id}, doc::LayerId{1}, doc::Shape::Rectangle, path));
    return item;
}

TEST(Forms, Collect) {
    doc::Document d;
    auto spread = std::make_shared<doc::Spread>();
    // A text field, a field over the bleed only, a hidden field, a group moved by 10 with a
    // field, a two-state object showing its second member, a field outside everything.
    auto text = rect_item(1, {10, 10, 60, 30});
    text->formField = field(doc::FieldKind::TextField, "text");
    auto bleed = rect_item(2, {-20, 50, 2, 60});
    bleed->formField = field(doc::FieldKind::TextField, "bleed");
    auto hidden = rect_item(3, {10, 10, 20, 20});
    hidden->formField = field(doc::FieldKind::TextField, "hidden");
    hidden->hidden = true;
    // Given in the group's coordinates; the group's transform below moves it to 10..20 both ways.
    // Without that step it would be found at {10, 100, 20, 110}.
    auto member = rect_item(4, {0, 0, 10, 10});
    member->formField = field(doc::FieldKind::CheckBox, "member");
    auto group = rect_item(5, {0, 0, 10, 10});
    group->shape = doc::Shape::Group;
    group->xf = geom::Affine::translate({10, 10});
    group->content = doc::Content::Group{{member}};
    auto first = rect_item(6, {0, 0, 5, 5});
    first->formField = field(doc::FieldKind::TextField, "state 1");
    auto second = rect_item(7, {0, 0, 5, 5});
    second->formField = field(doc::FieldKind::TextField, "state 2");
    auto states = rect_item(8, {0, 0, 5, 5});
    states->shape = doc::Shape::Group;
    states->content = doc::Content::Group{{first, second}};
    states->states = {"one", "two"};
    // Counts from 0, so 1 shows `second`, and "state 1" must not appear in the result.
    states->activeState = 1;
    auto outside = rect_item(9, {500, 500, 510, 510});
    outside->formField = field(doc::FieldKind::TextField, "outside");
    // Listed from the bottom up. The expected fields come in the reverse order, the last item's
    // first.
    spread->items = {text, bleed, hidden, group, states, outside};
    d.spreads.push_back(spread);

    // Trim 0..100 × 0..100, bleed 5, media box with 10 of marks.
    const Sheet sheets[] = {{"1", 0, {0, 0, 100, 100}, {-5, -5, 105, 105}, {-10, -10, 110, 110}},
                            {"x", 4, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}};
    // Sheet coordinates start at the lower left corner of the media box and y runs upwards, so x
    // becomes x + 10 and y becomes 110 - y. The text frame {10, 10, 60, 30} thus gives {20, 80,
    // 70, 100}. The second sheet adds nothing.
    const auto fields = collect(d, sheets);
    std::vector<std::pair<std::string, geom::Rect>> got;
    for (const auto& f : fields) got.emplace_back(f.field.name, f.rect);
    const std::vector<std::pair<std::string, geom::Rect>> want = {
        {"state 2", {10, 105, 15, 110}},
        {"member", {20, 90, 30, 100}},
        {"bleed", {5, 50, 12, 60}},  // clipped to the bleed box at x = -5
        {"text", {20, 80, 70, 100}},
    };
    EXPECT_EQ(got, want);

    // Media: a graphic frame whose asset has bytes.
    auto asset = std::make_shared<doc::Asset>();
    asset->id = doc::AssetId{3};
    asset->name = "a.mp4";
    asset->mime = "video/mp4";
    asset->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
    // Only asset 3 is entered in the document; the second clip below asks for 4 and finds none.
    d.assets[asset->id] = asset;
    auto clip = rect_item(10, {0, 0, 20, 20});
    doc::Graphic g;
    g.asset = asset->id;
    clip->content = g;
    clip->media = doc::MediaOptions::placed();
    auto no_bytes = rect_item(11, {0, 0, 20, 20});
    // `clip` already has its own copy of the graphic, so changing `g` here affects only
    // `no_bytes`.
    g.asset = doc::AssetId{4};
    no_bytes->content = g;
    no_bytes->media = doc::MediaOptions::placed();
    // The document holds the same spread through a shared pointer, so replacing the items here
    // changes what collect_media sees.
    spread->items = {clip, no_bytes};
    const auto media = collect_media(d, sheets);
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0].name, "a.mp4");
    EXPECT_EQ(media[0].mime, "video/mp4");
    // The same conversion as for fields: {0, 0, 20, 20} moves right by 10, and its y range becomes
    // 110 - 20 to 110 - 0.
    EXPECT_EQ(media[0].rect, (geom::Rect{10, 90, 30, 110}));
    EXPECT_TRUE(media[0].options.controls);
}

}  // namespace
}  // namespace forms_test
}  // namespace brivane::pdf::forms
