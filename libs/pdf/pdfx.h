#pragma once
// PDF/X-4 on finished bytes: the output intent with its CMYK profile, the PDF/X keys of the
// Info dictionary and the identification in the XMP packet (`make_pdfx4`, one incremental
// update); the DeviceRGB blending space of the writer's transparency groups turned into
// DeviceCMYK in place (`cmyk_group_spaces`); and the conformance findings of a finished file
// (`check_pdfx4`, whose colour space scan is in pdfx_scan.h).
//
// Any bytes may come in: `make_pdfx4` answers none when what it needs is missing (the caller
// keeps its bytes), `cmyk_group_spaces` rewrites nothing in a file it cannot follow, and
// `check_pdfx4` never fails (an unreadable file is one finding).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/bytes.h"
#include "pkg/warning.h"

namespace brivane::pdf::pdfx {

// The namespace of the PDF/X identification schema in XMP, and the ICC's registry.
inline constexpr std::string_view PDFXID_NAMESPACE = "http://www.npes.org/pdfx/ns/id/";
inline constexpr std::string_view ICC_REGISTRY = "http://www.color.org";
// The rdf:Description added to the XMP packet (151 bytes).
inline constexpr std::string_view PDFXID_DESCRIPTION =
    "<rdf:Description rdf:about=\"\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">"
    "<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion></rdf:Description>";

// A literal string: "(", the bytes with "(", ")" and backslash escaped (and a carriage return
// as \r, which a reader would otherwise take for a line feed), ")".
std::string lit(std::string_view text);

// The file with one update appended: the generic CMYK profile, the PDF/X output intent, the
// catalog's /OutputIntents, the Info dictionary's /GTS_PDFXVersion and /Trapped (a new Info
// holding the title when the file has none) and the pdfxid description in the XMP packet. None
// when the trailer, the catalog, a listed Info or metadata object cannot be read, or the
// metadata is filtered (compressed metadata is never edited).
std::optional<Bytes> make_pdfx4(ByteView bytes, std::string_view title);

// Rewrites the writer's two transparency-group texts with a DeviceRGB blending space into
// DeviceCMYK texts of the same length (the optional /Type/Group goes to make room), inside
// object dictionaries only, never stream data. Every offset stays valid. Returns the number of
// groups rewritten; 0, with nothing changed, when the file does not end in a readable classic
// cross-reference table.
std::size_t cmyk_group_spaces(Bytes& bytes);

// What keeps the file from being PDF/X-4, as short texts: the text checks, then the device RGB
// found on the pages ("an RGB image (object 14, 600 × 400 px) on pages 2, 5, 9"). Empty when
// nothing was found.
std::vector<std::string> check_pdfx4(ByteView bytes);
// The same findings as templates with their values (the object, the pages), for a caller that
// shows them in another language; their texts are `check_pdfx4`'s.
std::vector<pkg::Warning> pdfx4_findings(ByteView bytes);

}  // namespace brivane::pdf::pdfx
