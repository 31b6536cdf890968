// JSON text read as every record type of the model. A record that reads must write (its text
// valid UTF-8, its numbers finite), and the file text and the value tree must both read back to
// an equal record.

#include <concepts>
#include <cstdint>
#include <string_view>

#include "color/cms.h"
#include "color/gradient.h"
#include "color/proof.h"
#include "color/swatch.h"
#include "doc/appearance.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/attrs/para_records.h"
#include "doc/cjk.h"
#include "fuzz/check.h"
#include "geom/corners.h"
#include "geom/path.h"
#include "json/record.h"

namespace fuzz_records {

using brivane::fuzz::check;
namespace json = brivane::json;
namespace color = brivane::color;
namespace doc = brivane::doc;
namespace geom = brivane::geom;

namespace {

// Records without an equality compare by their value trees.
template <class T>
bool same(const T& a, const T& b) {
    // The branch is picked at compile time and the other one discarded, so a type with no
    // operator== still compiles here.
    if constexpr (std::equality_comparable<T>) return a == b;
    else return json::to_value(a) == json::to_value(b);
}

// Takes one parsed value through two separate loops: record to file text and back, and record to
// value tree and back. Each result is compared with the first record read, so a fault in one loop
// cannot hide behind the other. A type that refuses the value ends only its own round trip.
template <class T>
void round_trip(const json::Value& v, json::ReadMode mode) {
    // Only this first read uses the given mode. Both reads further down pass none, so a record
    // obtained in buffered mode must also be readable without it.
    const auto read = json::from_value<T>(v, mode);
    if (!read) {
        check(json::utf8::valid(read.error().message()), "an error that is not UTF-8", read.error().message());
        return;
    }
    const auto text = json::to_file_text(*read);
    // The error may be asked for only when there is no text, hence the conditional. The
    // dereferences of text below rely on check not returning after a failure.
    check(text.has_value(), "a record that reads cannot be written", text ? "" : text.error().message());
    const auto again = json::from_text<T>(*text);
    check(again.has_value(), "the written record does not read back", *text);
    check(same(*again, *read), "the written record reads back different", *text);
    // Starts again from the first record, not from the one reread from text; the && keeps an empty
    // tree from being dereferenced.
    const auto tree = json::from_value<T>(json::to_value(*read));
    check(tree.has_value() && same(*tree, *read), "the value tree reads back different", *text);
}

template <class... T>
void round_trip_all(const json::Value& v, json::ReadMode mode) {
    (round_trip<T>(v, mode), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is parsed once and the same value is offered to every type below; bytes that are
    // not JSON end the run here.
    const auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v) return 0;
    for (const json::ReadMode mode : {json::ReadMode{}, json::ReadMode{.buffered = true}}) {
        round_trip_all<color::Color, color::ColorSettings, color::Gradient, color::GradientStop, color::ProofSetup,
                       color::Swatch>(*v, mode);
        round_trip_all<doc::CharAttrs, doc::CharProps, doc::ParaAttrs, doc::ParaProps, doc::Kerning, doc::Leading,
                       doc::TabStop, doc::Rule, doc::NestedStyle, doc::NestedLineStyle, doc::GrepStyle,
                       doc::StrokeStyleDef, doc::Fill, doc::Stroke, doc::Effects, doc::Kinsoku, doc::CompositeFont,
                       doc::MojikumiTable>(*v, mode);
        round_trip_all<geom::PathData, geom::corners::CornerOptions>(*v, mode);
    }
    return 0;
}

}  // namespace fuzz_records
