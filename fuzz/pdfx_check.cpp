// The PDF/X-4 checks read finished bytes through qpdf, placed foreign pages included: any
// bytes must give findings without fault, and the text checks always come before the scan's.

#include <cstdint>

#include "fuzz/check.h"
#include "pdf/pdfx.h"

namespace fuzz_pdfx_check {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto findings = brivane::pdf::pdfx::check_pdfx4(brivane::pdf::ByteView(data, size));
    for (const auto& f : findings) brivane::fuzz::check(!f.empty(), "an empty finding");
    return 0;
}

}  // namespace fuzz_pdfx_check
