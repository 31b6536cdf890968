#pragma once
// Optional-content layers of placed PDFs: listing them, and making a variant of the file in which
// exactly the named layers are off. The variant is the file's bytes with an incremental update of
// our own writing appended (a new catalog whose default configuration turns the named layers
// off), so the placed file itself is never changed. Unreadable files list no layers and make no
// variant; layer names are read as UTF-8 with invalid bytes replaced by U+FFFD.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/resources.h"
#include "render/pdf_pages.h"

class QPDF;

namespace brivane::render::pdf_layers {

// One optional-content group: its object number, its name and whether it shows by default.
struct Layer {
    std::int32_t object = 0;
    std::string name;
    bool visible = true;
    bool operator==(const Layer&) const = default;
};

// The groups of the catalog's OCGs array, in its order (direct dictionaries are skipped).
std::vector<Layer> ocgs(QPDF& pdf);

// The (name, visible) pairs of a file's layers; empty when it does not parse or has none.
std::vector<std::pair<std::string, bool>> pdf_layers(PdfBytes bytes);

// The file with the update appended; none for an unreadable file, one without layers, a catalog
// without a Pages reference, a file whose end holds no readable "startxref" value, or one whose
// variant does not list the same layers (names in order) as the file itself.
std::optional<std::vector<std::uint8_t>> pdf_hide_layers(PdfBytes bytes, const std::vector<std::string>& hidden);

// The variant of an asset's byte buffer with the named layers hidden (`hidden` not empty), made once per
// (buffer, names) pair and kept in a process-wide cache of at most 65 entries; the buffer itself
// when no variant can be made. An entry keeps its source buffer alive, so a later buffer at the
// same address never finds another file's variant.
doc::AssetBytes layered(const doc::AssetBytes& bytes, const std::vector<std::string>& hidden);

}  // namespace brivane::render::pdf_layers
