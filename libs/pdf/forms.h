#pragma once
// Interactive form fields and embedded sound and video, added to finished bytes in one
// incremental update: `collect` and `collect_media` find them on the exported sheets with their
// rectangles in PDF page coordinates, `add_fields` appends the embedded files with their
// renditions and Screen annotations, the merged field and widget dictionaries (check boxes with
// their appearances), the Helvetica resource, the pages' /Annots and the catalog's /AcroForm.
//
// `add_fields` takes any bytes: it answers none, with nothing written, when a piece it needs is
// missing, and the caller keeps its bytes. Fields and media on sheets beyond the file's pages
// are left out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/item/interactive.h"
#include "geom/primitives.h"
#include "pdf/bytes.h"

namespace brivane::doc {
struct Document;
}
namespace brivane::fonts {
class FontFace;
}

namespace brivane::pdf {
struct Sheet;
}

namespace brivane::pdf::forms {

// A form field on a sheet; `rect` is in PDF page coordinates (origin at the page's lower left,
// y up).
struct Field {
    std::size_t sheet = 0;
    geom::Rect rect;
    doc::FormField field;
    bool operator==(const Field&) const = default;
};

// A sound or video on a sheet, with its file.
struct Media {
    std::size_t sheet = 0;
    geom::Rect rect;
    std::string name;  // the file name
    std::string mime;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // never empty
    doc::MediaOptions options;
};

// The form fields of the items on the sheets (groups entered, an object with states through its
// active member, hidden items left out), in visiting order: per sheet, the spread's last item
// first. Each item's box is clipped to the sheet's bleed box; an item left without area is not
// kept.
std::vector<Field> collect(const doc::Document& document, std::span<const Sheet> sheets);
// The same for graphic frames with media options whose asset has bytes.
std::vector<Media> collect_media(const doc::Document& document, std::span<const Sheet> sheets);

// The font a reader fills text fields with: a TrueType program keeping the face's glyph numbers,
// written as a composite font whose codes are those glyph numbers, so a reader finds every
// character it holds (Helvetica's WinAnsi has no Ł or Ż).
struct FieldFont {
    std::string name;     // the face's PostScript name
    std::string program;  // the TrueType program
    struct Glyph {
        char32_t ch = 0;
        std::uint32_t glyph = 0;
        int width = 0;  // thousandths of an em
    };
    std::vector<Glyph> glyphs;  // ascending by glyph
    int ascent = 0, descent = 0, cap_height = 0;  // thousandths of an em, descent negative
};

// The field font of `face` holding every character of its map in the scripts of `language` (a
// tag such as "pl-PL"), Latin-1's printable characters and those of `text` (the fields' own
// values); none when the face cannot give them.
std::optional<FieldFont> field_font(const fonts::FontFace& face, std::string_view language, std::string_view text);

// The update that adds them; an unchanged copy when both lists are empty. Text and choice fields
// are drawn in `font` when given (in Helvetica otherwise); the form's resources hold it,
// Helvetica and ZapfDingbats, which readers draw check boxes with.
std::optional<Bytes> add_fields(ByteView bytes, std::span<const Field> fields, std::span<const Media> media,
                                const FieldFont* font = nullptr);

// A PDF text string: a literal when the text is printable ASCII (tab, line feed and carriage
// return included), else UTF-16BE with a byte-order mark in hexadecimal ("<FEFF00E9>").
std::string pdf_string(std::string_view utf8);

}  // namespace brivane::pdf::forms
