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

// The update that adds them; an unchanged copy when both lists are empty.
std::optional<Bytes> add_fields(ByteView bytes, std::span<const Field> fields, std::span<const Media> media);

// A PDF text string: a literal when the text is printable ASCII (tab, line feed and carriage
// return included), else UTF-16BE with a byte-order mark in hexadecimal ("<FEFF00E9>").
std::string pdf_string(std::string_view utf8);

}  // namespace brivane::pdf::forms
