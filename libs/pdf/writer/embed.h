#pragma once
// Pages of existing PDF files drawn as form XObjects of the document being written, and what
// placed files share across one document (`Placements`: the image objects, the layers imported
// with placed pages, the CMYK profile of PDF/A-2b).
//
// A placed file is read by qpdf from a copy of its bytes with the empty password. Its objects
// are copied into ours once per file and document (a file placed many times is copied once):
// streams raw with their filters, page-tree links (/Parent, /StructParents, /Annots, pages
// themselves) left behind, transparency groups rewritten into our own exact bytes. A page
// becomes a form whose /BBox is the crop box cut to the media box and whose /Matrix turns it as
// the page's /Rotate says, so that it covers (0, 0)–(width, height) in PDF's y-up space.
//
// Outside input: every qpdf exception stops at this interface; a damaged object becomes null,
// a page that cannot be read gives none, and decoded content is bounded.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geom/primitives.h"
#include "pdf/bytes.h"
#include "pdf/writer/object.h"

namespace brivane::pdf::writer {

class Document;
class Images;

// What every placed file of one document shares.
class Placements {
public:
    explicit Placements(Document& doc);
    ~Placements();
    Placements(const Placements&) = delete;
    Placements& operator=(const Placements&) = delete;

    Document& document() { return doc_; }
    Images& images() { return *images_; }

    // Adds a placed file's optional-content groups and those of them that are off by default to
    // the catalog's /OCProperties (one configuration, named, without /AS).
    void add_layers(const Array& groups, const Array& off);

private:
    Document& doc_;
    std::unique_ptr<Images> images_;
    Array groups_;
    Array off_;
};

// One page embedded: its form and its size (after rotation) in points, and the page's own trim
// and bleed boxes within the form's area (points, y down from its top left); none where the
// page has no such box or is turned.
struct PageForm {
    Ref form;
    double width = 0;
    double height = 0;
    std::optional<geom::Rect> trim;
    std::optional<geom::Rect> bleed;
};

// The largest decoded content a placed page may have (256 MiB).
inline constexpr std::size_t MAX_PAGE_CONTENT = std::size_t{256} << 20;

class PlacedPdf {
public:
    // Opens a copy of the bytes; fails with qpdf's description.
    static std::expected<std::shared_ptr<PlacedPdf>, std::string> open(ByteView bytes);
    ~PlacedPdf();
    PlacedPdf(const PlacedPdf&) = delete;
    PlacedPdf& operator=(const PlacedPdf&) = delete;

    // The version the file's header declares, as (major, minor); (1, 0) when unreadable.
    std::pair<int, int> version() const;
    std::uint32_t page_count() const;

    // What page `index` holds that PDF/A-2b forbids and copying cannot mend, as short texts
    // ("a font that is not embedded (Helvetica)", "JavaScript"); empty when nothing is found.
    // (Image interpolation and transfer functions are mended: the copy leaves them out.)
    std::vector<std::string> unrepairable(std::uint32_t index);

    // Page `index` (zero-based) as a form of the placements' document, made once per page; none
    // when the page does not exist, has no visible area or cannot be read. The file's layers
    // enter the catalog with its first page.
    std::optional<PageForm> page(Placements& placements, std::uint32_t index);

private:
    PlacedPdf();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brivane::pdf::writer
