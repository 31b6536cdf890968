// The passes over finished bytes (PDF/X-4, group spaces, form fields and media, page and catalog
// entries) on bytes from anywhere: none may fault, an update that succeeds keeps its input as
// its prefix and ends in a trailer the next pass reads, and the group rewrite keeps the length.

#include <cstdint>
#include <memory>
#include <string>

#include "doc/page.h"
#include "fuzz/check.h"
#include "pdf/forms.h"
#include "pdf/pdfx.h"
#include "pdf/transitions.h"

namespace fuzz_pdf_passes {

namespace pdf = brivane::pdf;
using brivane::fuzz::check;

namespace {

void check_update(const std::optional<pdf::Bytes>& out, pdf::ByteView input, const char* pass) {
    if (!out) return;
    check(out->size() >= input.size() && std::equal(input.begin(), input.end(), out->begin()),
          "an update changed its input", pass);
    if (out->size() > input.size()) check(pdf::transitions::last_trailer(*out).has_value(), "no trailer after", pass);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const pdf::ByteView input(data, size);

    pdf::Bytes copy(data, data + size);
    pdf::pdfx::cmyk_group_spaces(copy);
    check(copy.size() == size, "the group rewrite changed the length");

    check_update(pdf::pdfx::make_pdfx4(input, "Title (\xC3\xA9)"), input, "make_pdfx4");
    check_update(pdf::transitions::add_catalog_entries(input, "/PageMode/UseOutlines"), input, "catalog");
    check_update(pdf::transitions::add_blend_space(input, {true, false, true}, true), input, "blend space");
    brivane::doc::PageTransition t;
    check_update(pdf::transitions::add_transitions(input, {t, t}), input, "transitions");

    pdf::forms::Field field;
    field.rect = {10, 10, 50, 30};
    field.field.kind = brivane::doc::FieldKind::CheckBox;
    field.field.name = "box";
    pdf::forms::Media media;
    media.rect = {0, 0, 5, 5};
    media.name = "clip.mp4";
    media.mime = "video/mp4";
    media.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    const pdf::forms::Field fields[] = {field};
    const pdf::forms::Media medias[] = {media};
    check_update(pdf::forms::add_fields(input, fields, medias), input, "add_fields");
    return 0;
}

}  // namespace fuzz_pdf_passes
