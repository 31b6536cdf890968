// Swatch exchange files: what reads must write and read back to the same swatches, and every
// name is valid UTF-8. The same bytes then go through the commands: loaded into a new document
// (replacing by name), the document stays consistent and writable, and saving its swatches
// gives a file that reads again.

#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "color/ase.h"
#include "doc/new_document.h"
#include "engine/session.h"
#include "format/base64.h"
#include "fuzz/check.h"
#include "json/record.h"
#include "json/utf8.h"

namespace fuzz_ase {

using brivane::fuzz::check;
namespace ase = brivane::color::ase;
namespace engine = brivane::engine;

namespace {

void through_commands(std::span<const uint8_t> bytes, bool readable) {
    engine::Session session;
    session.add_document(engine::DocState::new_(brivane::doc::Document::new_(brivane::doc::NewDocument{})));
    const brivane::json::Value params = {{"base64", brivane::format::base64_encode(bytes)}, {"replace", true}};
    const auto loaded = session.execute("swatch.load", params);
    check(loaded.has_value() == readable, "swatch.load disagrees with the reader",
          loaded ? loaded->dump() : loaded.error().message());
    if (!loaded) return;
    const brivane::doc::Document& d = *session.active_state()->doc;
    check(d.check().has_value(), "the document is inconsistent after swatch.load");
    check(brivane::json::to_file_text(d).has_value(), "the file writer refused the loaded swatches");
    const auto saved = session.execute("swatch.save", brivane::json::Value::object());
    check(saved.has_value(), "swatch.save failed", saved ? "" : saved.error().message());
    const auto again = ase::read(brivane::format::base64_decode((*saved)["base64"].get<std::string>()));
    check(again.has_value(), "saved swatches do not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto swatches = ase::read(std::span(data, size));
    through_commands(std::span(data, size), swatches.has_value());
    if (!swatches) {
        check(!ase::message(swatches.error()).empty(), "an error without a message");
        return 0;
    }
    for (const auto& s : *swatches) check(brivane::json::utf8::valid(s.name), "a name that is not UTF-8", s.name);
    const auto written = ase::write(*swatches);
    const auto again = ase::read(written);
    check(again.has_value(), "written swatches do not read back");
    check(again->size() == swatches->size(), "written swatches read back a different count");
    return 0;
}

}  // namespace fuzz_ase
