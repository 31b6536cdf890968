#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/appearance.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/document.h"
#include "doc/item/frame.h"
#include "idml/export.h"
#include "idml/import.h"
#include "json/record.h"

namespace export_read_back_test {

using namespace brivane;
namespace ex = brivane::idml::export_;
namespace im = brivane::idml::import_;

// A document with one colour besides the fixed swatches, and an importer that knows it.
std::shared_ptr<const doc::Document> document() {
    auto d = std::make_shared<doc::Document>();
    color::Swatch red;
    red.name = "Red";
    red.value = color::SwatchValue::Color{color::Color::rgb(1, 0, 0), color::ColorType::Process};
    d->swatches.push_back(red);
    return d;
}

im::Importer importer(const doc::Document& d) {
    im::Importer i = im::Importer::new_({});
    for (const color::Swatch& s : d.swatches)
        if (s.name == "Red") {
            i.swatches.push_back(s);
            i.swatch_names["Color/Red"] = "Red";
        }
    i.kinsoku_sets["KinsokuTable/Hard"] = doc::Kinsoku{"Hard", "", "", "", ""};
    return i;
}

// The record's JSON without the keys the writer does not carry, and without the keys in
// `automatic` whose value is the automatic or empty one: those are written so that the reader
// leaves them unset (an automatic weight as -9999, an empty colour, list or set as nothing).
template <class T>
json::Value carried(const T& record, std::span<const char* const> dropped,
                    std::span<const char* const> automatic = {}) {
    json::Value v = json::to_value(record);
    for (const char* key : dropped) v.erase(key);
    for (const char* key : automatic)
        if (const auto it = v.find(key);
            it != v.end() && (it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()) ||
                              (it->is_array() && it->empty())))
            v.erase(it);
    return v;
}

// The element a writer fills, its properties put first.
template <class Write>
ex::El written(Write write) {
    ex::El e("E");
    std::vector<ex::Node> props;
    write(e, props);
    return ex::with_props(std::move(e), std::move(props));
}

// Fields the character writer leaves out: the tracked-change state and the structure tag are
// never written.
constexpr const char* CHAR_DROPPED[] = {"change", "xmlTag"};
constexpr const char* CHAR_AUTOMATIC[] = {"underlineWeight",     "underlineOffset",     "underlineColor",
                                          "strikethroughWeight", "strikethroughOffset", "strikethroughColor",
                                          "conditions"};
// Fields the paragraph writer leaves out.
constexpr const char* PARA_DROPPED[] = {"bulletChar", "numberStyle", "listSeparator", "opticalMargin",
                                        "koreanCharBreaks"};
constexpr const char* PARA_AUTOMATIC[] = {"kinsoku", "paragraphKashidaWidth"};

TEST(ExportReadBack, CharacterAttributes) {
    const auto d = document();
    const doc::CharProps defaults;
    doc::CharProps varied;
    varied.fontFamily = "Minion Pro";
    varied.fontStyle = "Bold Italic";
    varied.size = 10.5;
    varied.leading = doc::Leading::points(14);
    varied.tracking = -20;
    varied.fill = "Red";
    varied.fillTint = 0.5f;
    varied.underline = true;
    varied.position = doc::Position::Superscript;
    const doc::CharProps* records[] = {&defaults, &varied};
    for (const doc::CharProps* props : records) {
        const doc::CharAttrs attrs = doc::CharProps::common(std::span(props, 1));
        ex::Ex state(d, false);
        const ex::El e = written([&](ex::El& el, std::vector<ex::Node>& p) { state.char_attrs(el, p, attrs); });
        im::Importer reader = importer(*d);
        EXPECT_EQ(carried(reader.char_attrs(e), CHAR_DROPPED), carried(attrs, CHAR_DROPPED, CHAR_AUTOMATIC));
    }
}

TEST(ExportReadBack, ParagraphAttributes) {
    const auto d = document();
    doc::ParaProps defaults = doc::ParaProps::defaults();
    doc::ParaProps varied = doc::ParaProps::defaults();
    varied.startAt = 3u;
    varied.kinsoku = doc::Kinsoku{"Hard", "", "", "", ""};
    varied.gridAlign = doc::GridAlign::FirstLineOnly;
    varied.spanColumns = doc::SpanColumns::split(2);
    varied.ruleAbove.on = true;
    varied.ruleAbove.color = "Red";
    varied.leftIndent = 12;
    varied.listName = "Steps";
    const doc::ParaProps* records[] = {&defaults, &varied};
    for (const doc::ParaProps* props : records) {
        const doc::ParaAttrs attrs = doc::ParaProps::common(std::span(props, 1));
        const ex::Ex state(d, false);
        const ex::El e = written([&](ex::El& el, std::vector<ex::Node>& p) { state.para_attrs(el, p, attrs); });
        im::Importer reader = importer(*d);
        EXPECT_EQ(carried(reader.para_attrs(e), PARA_DROPPED), carried(attrs, PARA_DROPPED, PARA_AUTOMATIC));
    }
}

TEST(ExportReadBack, StrokesAndFrameOptions) {
    const auto d = document();
    doc::Stroke thick = doc::Stroke::none();
    thick.swatch = "Red";
    thick.weight = 3;
    thick.tint = 0.5f;
    // A stroke without a swatch is written with weight 0.
    doc::Stroke none = doc::Stroke::none();
    doc::Stroke none_read = none;
    none_read.weight = 0;
    const std::pair<doc::Stroke, doc::Stroke> strokes[] = {{none, none_read}, {thick, thick}};
    for (const auto& [s, want] : strokes) {
        const ex::Ex state(d, false);
        ex::El e("E");
        state.stroke_attrs(e, s);
        im::Importer reader = importer(*d);
        EXPECT_EQ(json::to_value(reader.stroke_from(e.attrs, nullptr)), json::to_value(want));
    }

    // The column rule, the baseline grid and text on a path are written elsewhere or not at all.
    constexpr const char* FRAME_DROPPED[] = {"columnRule", "columnRuleWeight", "columnRuleColor", "baselineGrid",
                                             "path"};
    doc::TextFrameOptions wide = doc::TextFrameOptions::default_();
    wide.columns = 3;
    wide.gutter = 9;
    wide.inset = {1, 2, 3, 4};
    wide.autoSizeRef = 8;
    const doc::TextFrameOptions options[] = {doc::TextFrameOptions::default_(), wide};
    for (const doc::TextFrameOptions& o : options)
        EXPECT_EQ(carried(im::text_frame_options(ex::text_frame_pref(o)), FRAME_DROPPED), carried(o, FRAME_DROPPED));
}

}  // namespace export_read_back_test
