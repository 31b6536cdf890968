// The interface state and ui.json: the written text, the strict reader, the array form.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/record.h"
#include "ui/ui_state.h"

namespace ui_state_test {

using brivane::ui::FloatingPanel;
using brivane::ui::PrinterProfile;
using brivane::ui::SavedWorkspace;
using brivane::ui::ScreenMode;
using brivane::ui::UiState;
using brivane::ui::theme::Brightness;

// A state with every kind of member away from its default.
UiState busy_state() {
    // Members left out here would be compared only at their defaults, where a reader that skipped
    // them goes unnoticed; a new member of the state should get a value here too.
    UiState s;
    s.brightness = Brightness::HighContrast;
    s.screenMode = ScreenMode::bleed;
    s.rulers = false;
    // The ellipsis is not ASCII, so the round trip also covers UTF-8 text.
    s.hiddenMenuItems = {"File/Print…"};
    s.scripts = {{"Mine", "# nothing\n"}};
    s.hiddenPanels = 2;
    s.colorSettings = brivane::color::ColorSettings{};
    s.proofSetup.simulatePaper = true;
    s.proofSetup.separations = std::vector<std::string>{"Cyan"};
    s.storyEditorSize = 12.5f;
    s.language = "";
    s.displayQuality = brivane::render::DisplayQuality::Fast;
    // Neither 1.1 nor the 0.1 of snapZone has an exact binary form, so the writer must give enough
    // digits for the same number to be read back.
    s.uiScale = 1.1f;
    s.shortcuts = {{"view.rulers", ""}, {"app.save", "Cmd+S"}};
    s.openPanel = "swatches";
    s.floating = {FloatingPanel{"layers", {12.25f, -3.0f}}};
    s.units = brivane::geom::Unit::points;
    // Filled by position, so a change in the order of SavedWorkspace's members changes what this
    // means.
    s.customWorkspaces = {SavedWorkspace{"Mine", true, false, true, "pages", false, "links", {{"info", {1, 2}}}}};
    s.refPoint = 8;
    s.textStyleTab = 1;
    s.snapZone = 0.1;
    s.pendingUrls = {"https://example.org/a"};
    s.imageEditors = {{"png", "gimp"}};
    s.printerProfiles = {PrinterProfile{"Press", 148, 210, 3, true, false, 5, 300}};
    return s;
}

TEST(UiStateFile, DefaultTextHoldsEveryKeyInOrder) {
    const std::string text = UiState{}.to_text();
    const auto keys = brivane::json::field_keys<UiState>();
    // Ties the constant to the field table: adding a member means raising the constant as well.
    ASSERT_EQ(keys.size(), brivane::ui::UI_STATE_KEYS);
    size_t at = 0;
    for (std::string_view key : keys) {
        // Each search starts just past the previous key, so a key written too early is not found.
        // The line break and exactly two spaces limit the match to top-level keys; the "intent"
        // inside proofSetup sits deeper.
        const size_t found = text.find("\n  \"" + std::string(key) + "\": ", at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order";
        at = found + 1;
    }
    // The loop shows that no key is missing; this count shows that there is none besides.
    EXPECT_EQ(nlohmann::json::parse(text).size(), brivane::ui::UI_STATE_KEYS);
    // Whole floats keep their ".0", empty containers stay on one line, and an unset optional is
    // written as null.
    for (const char* line : {"\"storyEditorSize\": 14.0,", "\"uiScale\": 1.0,", "\"snapZone\": 4.0,",
                             "\"colorSettings\": null,", "\"openPanel\": null,", "\"shortcuts\": {},",
                             "\"floating\": [],", "\"brightness\": \"Dark\",", "\"units\": \"millimeters\","})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Unlike the top-level optionals, unset separations are left out altogether instead of being
    // written as null.
    EXPECT_EQ(nlohmann::json::parse(text)["proofSetup"],
              (nlohmann::json{{"target", {{"kind", "workingCmyk"}}},
                              {"intent", "relativeColorimetric"},
                              {"simulatePaper", false}}));
    EXPECT_EQ(text.front(), '{');
    // The text ends at the brace, with no line break after it.
    EXPECT_EQ(text.back(), '}');
}

TEST(UiStateFile, RoundTrips) {
    for (const UiState& s : {UiState{}, busy_state()}) {
        // Equality of the whole state is the test, so anything the writer drops or the reader
        // rounds shows up here.
        auto back = UiState::from_bytes(s.to_text());
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(*back, s);
    }
    // The value form carries the same keys, sorted.
    const brivane::json::Value v = busy_state().to_value();
    EXPECT_EQ(v.size(), brivane::ui::UI_STATE_KEYS);
    // A floating panel is an array of its name and position, and a script an array of name and
    // text, not objects with keys.
    EXPECT_EQ(v["floating"], nlohmann::json::parse(R"([["layers", [12.25, -3.0]]])"));
    EXPECT_EQ(v["scripts"], nlohmann::json::parse(R"([["Mine", "# nothing\n"]])"));
}

TEST(UiStateFile, DefaultScripts) {
    const auto scripts = brivane::ui::default_scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].first, "Number the pages");
    // Byte lengths stand in for the script texts, so any edit to a default script needs a new
    // number here.
    EXPECT_EQ(scripts[0].second.size(), 234u);
    EXPECT_EQ(scripts[1].first, "Two-column grid");
    EXPECT_EQ(scripts[1].second.size(), 112u);
    EXPECT_EQ(UiState{}.scripts, scripts);
}

// Any fault refuses the whole file, one case for each kind of fault.
TEST(UiStateFile, RefusedWhole) {
    // The expected error is only a prefix, and every text starts with the empty one, so rows with
    // "" check the refusal but not the wording. In the "wrong type" row a good key comes first and
    // must not be kept.
    const struct {
        const char* kind;
        const char* text;
        const char* error;  // the start of the message
    } cases[] = {
        {"not JSON", R"({"rulers": false)", ""},
        {"empty file", "", ""},
        {"trailing bytes", R"({"rulers": false} x)", ""},
        {"neither object nor array", R"("rulers")", "invalid type: string"},
        {"repeated key", R"({"rulers": false, "rulers": false})", "duplicate field `rulers`"},
        {"wrong type", R"({"language": "", "rulers": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        {"null for a plain key", R"({"rulers": null})", "invalid type: null"},
        {"unknown variant", R"({"brightness": "Sepia"})", "unknown variant `Sepia`"},
        {"unknown screen mode", R"({"screenMode": "Normal"})", "unknown variant `Normal`"},
        {"integer above 255", R"({"refPoint": 256})", "invalid value: integer `256`"},
        {"negative integer", R"({"refPoint": -1})", "invalid value: integer `-1`"},
        {"integer with a fraction", R"({"hiddenPanels": 1.5})", "invalid type: floating point `1.5`"},
        {"pair of three", R"({"scripts": [["a", "b", "c"]]})", "invalid length 3"},
        {"pair of one", R"({"floating": [["layers"]]})", "invalid length 1"},
        {"colour settings lacking a key", R"({"colorSettings": {"rgb": "sRGB IEC61966-2.1"}})", "missing field"},
        {"proof setup lacking a key", R"({"proofSetup": {"intent": "perceptual"}})", "missing field `target`"},
        {"workspace with a repeated key", R"({"customWorkspaces": [{"name": "a", "name": "b"}]})",
         "duplicate field `name`"},
        {"printer profile of the wrong type", R"({"printerProfiles": [{"bleed": "3"}]})", "invalid type"},
        {"text that is not UTF-8", "{\"language\": \"\xff\"}", ""},
    };
    for (const auto& c : cases) {
        auto read = UiState::from_bytes(c.text);
        // Stops before error() is asked of a result that holds a value.
        ASSERT_FALSE(read) << c.kind;
        EXPECT_TRUE(read.error().message().starts_with(c.error)) << c.kind << ": " << read.error().message();
    }
}

TEST(UiStateFile, ReadsWhatItMay) {
    // On a refusal this records a failure and hands back a default state, so the checks after it
    // still run.
    const auto read = [](const char* text) {
        auto r = UiState::from_bytes(text);
        EXPECT_TRUE(r) << text << ": " << r.error().message();
        return r.value_or(UiState{});
    };
    EXPECT_EQ(read("{}"), UiState{});
    EXPECT_EQ(read(" \n{ }\r\n\t"), UiState{});
    EXPECT_TRUE(read(R"({"Rulers": false})").rulers);  // keys compare exactly: skipped
    // An unknown key is skipped together with its nested value, and reading goes on with the next
    // key.
    EXPECT_EQ(read(R"({"zoom": {"deep": [1, 2]}, "rulers": false})").rulers, false);
    EXPECT_EQ(read(R"({"language": ""})").language, "");
    // Keys missing from the file keep their defaults.
    EXPECT_EQ(read(R"({"language": ""})").brightness, Brightness::Dark);
    // A whole number is fine for a float member, though a fraction for an integer member is
    // refused.
    EXPECT_EQ(read(R"({"uiScale": 10})").uiScale, 10.0f);
    EXPECT_EQ(read(R"({"refPoint": 8})").refPoint, 8);
    const UiState nulls = read(R"({"colorSettings": null, "openPanel": null})");
    // Null means unset for an optional member; for a plain one such as rulers it refuses the file.
    EXPECT_FALSE(nulls.colorSettings);
    EXPECT_FALSE(nulls.openPanel);
    const UiState ws = read(R"({"customWorkspaces": [{"name": "Only"}]})");
    ASSERT_EQ(ws.customWorkspaces.size(), 1u);
    // A workspace or printer profile may leave keys out and gets defaults for them, whereas colour
    // settings and proof setups lacking a key are refused.
    SavedWorkspace only;
    only.name = "Only";
    EXPECT_EQ(ws.customWorkspaces[0], only);
    PrinterProfile named;
    named.name = "P";
    EXPECT_EQ(read(R"({"printerProfiles": [{"name": "P", "other": 1}]})").printerProfiles, std::vector{named});
}

TEST(UiStateFile, ArrayForm) {
    // Values are matched to members by position in the field table, so the third one is
    // frameEdges. An array may stop early, and the members after that keep their defaults.
    auto read = UiState::from_bytes(R"(["Light", "presentation", false])");
    ASSERT_TRUE(read) << read.error().message();
    UiState want;
    want.brightness = Brightness::Light;
    want.screenMode = ScreenMode::presentation;
    want.frameEdges = false;
    EXPECT_EQ(*read, want);

    // Every value in table order reads back as the object does.
    const UiState busy = busy_state();
    brivane::json::Value values = brivane::json::Value::array();
    // The parsed object sorts its keys, so the loop looks values up in table order instead of
    // walking the object.
    const nlohmann::json object = nlohmann::json::parse(busy.to_text());
    for (std::string_view key : brivane::json::field_keys<UiState>()) values.push_back(object.at(std::string(key)));
    auto whole = UiState::from_bytes(values.dump());
    // Must succeed first: it shows that the full-length array is accepted, so the refusal below is
    // due to the extra value alone.
    ASSERT_TRUE(whole) << whole.error().message();
    EXPECT_EQ(*whole, busy);

    values.push_back(true);
    EXPECT_FALSE(UiState::from_bytes(values.dump()));  // one value too many
    // Position does not relax the type: 3 is no screen mode, and the good first value does not
    // save the rest.
    EXPECT_FALSE(UiState::from_bytes(R"(["Light", 3])"));
}

}  // namespace ui_state_test
