// An IDML package as the import entry receives it, with a reader that finds no linked file.
// Whatever the archive holds, the import ends with a document that passes the document check or
// with an error; the only invalid-document errors are a missing spread and a bound's own text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/document.h"
#include "fuzz/check.h"
#include "idml/import_package.h"

namespace fuzz_idml_package {

using brivane::fuzz::check;
namespace im = brivane::idml::import_;
namespace doc = brivane::doc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto nothing = [](std::string_view) { return std::optional<doc::AssetBytes>(); };
    const auto result = im::import_idml_with(std::span<const std::uint8_t>(data, size), nothing);
    if (result) {
        const auto checked = result->check();
        check(checked.has_value(), "imported document fails its check", checked ? "" : checked.error().message());
        return 0;
    }
    const std::string message = result.error().message();
    if (message.starts_with("invalid IDML document: "))
        check(message == "invalid IDML document: document has no spreads" ||
                  message.starts_with("invalid IDML document: tables larger than "),
              "import found an invalid document", message);
    return 0;
}

}  // namespace fuzz_idml_package
