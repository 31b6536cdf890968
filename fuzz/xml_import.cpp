// XML import: the walk that collects the elements under the root, and the tree validation reads.
// Whatever is read must be valid UTF-8 and within the reader's bounds, and a text that one of
// them reads well-formed the other reads too.

#include <cstdint>
#include <string_view>

#include "engine/cmd/xml.h"
#include "engine/dtd.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_xml_import {

using brivane::fuzz::check;
namespace dtd = brivane::engine::dtd;
namespace xml = brivane::engine::cmd::xml;
namespace utf8 = brivane::json::utf8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto elements = xml::read_elements(text, dtd::XML_LIMITS);
    if (elements) {
        check(elements->size() <= dtd::XML_LIMITS.elements, "more elements than the bound");
        for (const xml::Element& e : *elements) {
            check(utf8::valid(e.name) && utf8::valid(e.text), "an element that is not UTF-8", e.name);
            check(e.name.find(':') == std::string::npos, "a name with its prefix", e.name);
            for (const auto& [name, child] : e.children)
                check(utf8::valid(name) && utf8::valid(child), "a child that is not UTF-8", name);
        }
    }
    const auto tree = dtd::read_tree(text);
    if (tree.has_value() != elements.has_value())
        check(false, "the two readers disagree on well-formedness",
              tree ? elements.error().text() : tree.error().text());
    return 0;
}

}  // namespace fuzz_xml_import
