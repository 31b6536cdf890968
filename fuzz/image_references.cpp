// Image reference lists read back in both forms: any text updates the captions of a small image
// table or is refused, leaving a consistent document whose export names as many captions.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/new_document.h"
#include "engine/quendrel/image_toc.h"
#include "engine/session.h"
#include "fuzz/check.h"
#include "json/value.h"

namespace fuzz_image_references {

using brivane::fuzz::check;
namespace doc = brivane::doc;
namespace engine = brivane::engine;
namespace qd = brivane::engine::quendrel;

namespace {

// Three images with their table, the second shown twice.
doc::Document table_document() {
    doc::NewDocument nd;
    nd.pages = 3;
    nd.facingPages = false;
    doc::Document d = doc::Document::new_(nd);
    std::vector<qd::TocImageEntry> entries;
    for (std::uint64_t i = 0; i < 4; ++i) {
        doc::Asset asset;
        asset.id = doc::AssetId{++d.nextId};
        asset.name = i == 3 ? "b.png" : std::string(1, char('a' + i)) + ".png";
        asset.pixels = std::array<std::uint32_t, 2>{30, 20};
        d.assets[asset.id] = doc::make_shared_part<doc::Asset>(asset);
        entries.push_back({asset.id, asset.name, i % 3});
    }
    (void)qd::append_image_toc(d, 3, entries, "white", 20, "[Black]", "Inter");
    return d;
}

void update(const doc::Document& start, const std::string& text) {
    engine::Session s;
    s.add_document(engine::DocState::new_(start.clone()));
    auto r = s.execute("quendrel.updateImageReferences", brivane::json::Value{{"text", text}});
    const doc::Document& d = *s.active_state()->doc;
    check(d.check().has_value(), "inconsistent document after an update");
    if (!r) check(s.active_state()->doc.get() != nullptr, "no document");
    auto out = s.execute("quendrel.imageReferences", brivane::json::Value::object());
    check(out.has_value(), "export refused");
    const std::string& lines = (*out)["text"].get_ref<const std::string&>();
    std::size_t n = 0;
    for (const char c : lines) n += c == '\n';
    check(n == (*out)["entries"].get<std::size_t>(), "export line count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const doc::Document start = table_document();
    const std::string text(reinterpret_cast<const char*>(data), size);
    update(start, text);                               // whichever form the text takes
    update(start, "Page\tFichier\tLégende\n" + text);  // the table form
    return 0;
}

}  // namespace fuzz_image_references
