#pragma once
// The PDF document being written: objects are numbered when reserved and written out as they
// are put, in the order put, so memory holds the finished bytes and little else. `finish` adds
// the metadata, the page tree, the catalog, the cross-reference table and the trailer.
//
// The layout of every file, which the passes over finished bytes rely on:
//   %PDF-1.7 (1.6 for PDF/X-4), then a comment line of four bytes above 127;
//   each object "N 0 obj" directly after a line feed, generation 0, closed by "endobj";
//   no object or cross-reference streams: a classic table of 20-byte entries, then
//   "trailer\n<<...>>\nstartxref\nN\n%%EOF\n" with /Size, /Root, /Info and /ID;
//   compact syntax, dictionary keys in the order added, /Length direct;
//   one flat page tree; page dictionaries begin "<</Type/Page/"; the catalog carries /Metadata,
//   an unfiltered XMP stream; annotations inline in the page's /Annots[...].
// The writer never writes /Encrypt, and keeps a page's /Group, /Trans and /Dur and the catalog's
// /PageMode, /PageLayout and /OpenAction for the later passes (refusing them here).
//
// Errors are sticky: after the first, every call does nothing and `finish` reports it.

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geom/primitives.h"
#include "pdf/bytes.h"
#include "pdf/options.h"
#include "pdf/writer/metadata.h"
#include "pdf/writer/object.h"

namespace brivane::pdf::writer {

class FontSet;
struct FontState;

// A page drawn ahead on another thread while the document stands still, to be settled in page
// order (the export's parallel drawing). Whatever would change the document (an object numbered
// or written, a font made, an error recorded, a notice) is left undone and marks the page
// `unsettled`: it is drawn again in turn. The glyphs the page notes are kept as notes for
// `FontSet::settle`, and its content streams (compressed here when the document compresses) for
// `Document::add_packed_stream`.
struct Speculation {
    static constexpr std::uint32_t NO_VARIANT = UINT32_MAX;
    struct Note {
        const FontState* font = nullptr;
        std::uint32_t glyph = 0;
        std::string text;
        std::uint32_t variant = 0;  // the font variant the page was drawn with (`FontSet::note`)
    };
    bool unsettled = false;
    std::vector<Note> notes;
    // The texts this page gave glyphs in variants still free in the font: what its later notes
    // on the page compare with.
    std::vector<Note> opened;
    // By font, then by glyph: 1 + the index in `notes` of the glyph's first note on this page (0:
    // none yet). A later note of that glyph for the same text would replay as the first does, so
    // it is not kept: a book's pages would otherwise keep a note for every glyph they draw.
    std::vector<std::pair<const FontState*, std::vector<std::uint32_t>>> first_notes;
    std::vector<std::string> streams;
};

// The calling thread's speculation, or none.
Speculation* speculation();
// Under a speculation: marks its page unsettled and answers true (the caller leaves the document
// as it is); otherwise false.
bool held();

// Makes `s` the calling thread's speculation while it lives.
class Speculating {
public:
    explicit Speculating(Speculation& s);
    ~Speculating();
    Speculating(const Speculating&) = delete;
    Speculating& operator=(const Speculating&) = delete;

private:
    Speculation* outer_;
};

struct Settings {
    Version version = Version::V1_7;
    bool pdfa2b = false;   // PDF/A-2b: pdfaid in the XMP and an sRGB output intent
    bool pdfx4 = false;    // PDF/X-4 file level: pdf:Trapped False in the XMP
    bool compress = true;  // Flate for content streams (callers pass it to `put_stream`)
    int level = 6;         // zlib level of every Flate stream
    Metadata meta;

    // Version and conformance for an export of `standard`.
    static Settings for_standard(Standard standard);
};

// One page. Boxes are in points, y down from the media box's top left, as the exports measure
// them; a box that is not finite or has no area is left out.
struct Page {
    double width = 0;
    double height = 0;
    std::optional<geom::Rect> bleed;
    std::optional<geom::Rect> trim;
    Object resources = Dict{};       // a dictionary or a reference to one
    std::optional<Object> contents;  // a stream, or an array of streams read as one
    Array annots;                    // written inline as /Annots[...] when not empty
    Dict extra;                      // further entries, after the standard ones
};

class Document {
public:
    explicit Document(Settings settings);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const Settings& settings() const { return settings_; }
    // The space RGB colours are written in: DeviceRGB, or in a PDF/X-4 file the ICC-based sRGB
    // space (written when the document is made), so no device RGB reaches the printer.
    Object rgb_space() const;

    // A new object number; the object must be put before `finish`.
    Ref reserve();
    void put(Ref ref, const Object& object);
    Ref add(const Object& object);
    // A stream: the dictionary's entries, then /Length (and /Filter/FlateDecode with `flate`);
    // the data as raw bytes.
    void put_stream(Ref ref, Dict dict, std::string_view data, bool flate);
    Ref add_stream(Dict dict, std::string_view data, bool flate);
    // `add_stream` with Flate, compressed on another thread meanwhile (a page's content while
    // the next page is drawn); written in the order given, a few streams later or by `finish`.
    Ref add_stream_soon(Dict dict, std::string data);
    // `add_stream_soon` for data already compressed by `pack` (a page drawn ahead): the same
    // place in the file as the stream it was packed from.
    Ref add_packed_stream(Dict dict, std::string packed);
    // Flate of `data` at `level` with the calling thread's own zlib stream; none when it fails.
    static std::optional<std::string> pack(std::string_view data, int level);

    // Writes a page now, under a reserved number (so that earlier pages can link to it) or a new one.
    void put_page(Ref ref, const Page& page);
    Ref add_page(const Page& page);
    std::size_t page_count() const { return kids_.size(); }

    // The document's fonts; `finish` writes them first.
    FontSet& fonts();

    // An entry of the catalog after /Type, /Pages and /Metadata (structure tree, outline, ...).
    void set_catalog(std::string_view key, Object value);

    // The first error, if any; `fail` records one (the first wins).
    const std::optional<std::string>& error() const { return error_; }
    void fail(std::string message);
    // What the file leaves out or does otherwise than asked (a font not embedded), each once, in
    // the order first raised; the export passes them on.
    const std::vector<std::string>& warnings() const { return warnings_; }
    void warn(std::string message);
    // The same, its template and values kept for `warning_templates`.
    void warn(Warning message);
    const std::vector<Warning>& warning_templates() const { return templates_; }

    // The finished file, or the first error. Call once.
    [[nodiscard]] std::expected<Bytes, std::string> finish();

private:
    std::optional<Ref> srgb_;
    bool begin_object(Ref ref);
    void write_object(Ref ref, std::string_view body);
    void write_stream(Ref ref, Dict dict, std::string_view body, bool flate);
    // Writes the streams of `add_stream_soon` until at most `keep` are left compressing.
    void write_pending(std::size_t keep);

    Settings settings_;
    Bytes out_;
    std::vector<std::uint64_t> offsets_;  // by object number; 0: not written yet
    std::vector<Ref> kids_;
    Dict catalog_;
    std::string scratch_;
    struct Deflater;
    std::unique_ptr<Deflater> deflater_;  // Flate state and output, reused from stream to stream
    struct Pending;
    std::deque<std::unique_ptr<Pending>> pending_;  // streams compressing, in the order given
    std::unique_ptr<FontSet> fonts_;
    std::optional<std::string> error_;
    std::vector<std::string> warnings_;
    std::vector<Warning> templates_;
    bool finished_ = false;
};

// The sRGB ICC profile (version 2) of PDF/A output intents; built once.
std::string_view srgb_icc_v2();

}  // namespace brivane::pdf::writer
