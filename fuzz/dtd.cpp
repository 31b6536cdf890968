// DTD texts: reading one never fails but with a message, a content model read back from its
// written form is the same model, and a fixed export validates against it.

#include <cstdint>
#include <string_view>

#include "engine/dtd.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_dtd {

using brivane::fuzz::check;
namespace dtd = brivane::engine::dtd;

namespace {

constexpr std::string_view EXPORT =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<book>\n"
    "  <chapter>\n"
    "    <title>One &amp; two</title>\n"
    "    body text\n"
    "  </chapter>\n"
    "  <figure href=\"file:///a.png\"/>\n"
    "  <chapter><em>x</em></chapter>\n"
    "  <set/>\n"
    "</book>\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = dtd::parse(text);
    if (!parsed) {
        check(!parsed.error().text().empty(), "a failure without a message");
        return 0;
    }
    check(!parsed->element_decls.empty(), "a DTD without element declarations");
    for (const auto& [name, model] : parsed->element_decls) {
        if (model.kind != dtd::Model::Kind::Children) continue;
        const std::string shown = dtd::show(model.cp);
        const auto again = dtd::parse_model(shown);
        check(again.has_value() && again->kind == dtd::Model::Kind::Children && again->cp == model.cp,
              "a content model that does not read back from its written form", shown);
    }
    for (const dtd::Problem& p : dtd::validate(*parsed, EXPORT))
        check(brivane::json::utf8::valid(p.path) && !p.message.text().empty(), "a problem without a message", p.path);
    return 0;
}

}  // namespace fuzz_dtd
