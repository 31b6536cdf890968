// Finished PDF bytes from anywhere (our exports, placed or merged files, damaged files): the
// incremental-update toolkit must read them without fault, and an update that succeeds must
// leave the input as it was and be found by the next reader.

#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "pdf/transitions.h"

namespace fuzz_pdf_update {

using brivane::fuzz::check;
namespace t = brivane::pdf::transitions;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const brivane::pdf::ByteView input(data, size);
    auto update = t::Update::begin(input);
    if (!update) return 0;
    const std::uint64_t old_prev = update->trailer().prev;
    const auto pages = t::page_objects(update->index(), update->trailer().root);
    if (!pages || pages->empty()) return 0;
    const std::uint64_t page = pages->front();
    const auto body = update->body(page);
    if (!body) return 0;
    const auto spliced = t::splice_trimmed(*body, "/Rotate 90");
    if (!spliced) return 0;
    update->append(page, *spliced);
    const auto out = std::move(*update).finish(t::XrefOrder::Sorted);
    if (!out) return 0;

    check(out->size() > size && std::equal(data, data + size, out->begin()), "the update changed its input");
    const auto trailer = t::last_trailer(*out);
    check(trailer.has_value(), "the update's own trailer does not read back");
    const std::string_view text = brivane::pdf::as_text(*out);
    check(t::int_after(text.substr(text.rfind("trailer")), "/Prev") == old_prev, "the update's /Prev is wrong");
    const auto again = t::Index(*out).body(page);
    check(again && *again == "\n" + *spliced + "\n", "the rewritten object is not the one found", *spliced);
    return 0;
}

}  // namespace fuzz_pdf_update
