// The Table and Data Merge panels: the counts they send held to their bounds and the lenient
// readings as tables, then each panel's controls through frames over a one-text-frame app.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "images/png_out.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/widgets.h"
#include "ui/kit/memory.h"
#include "ui/panels/datamerge.h"
#include "ui/panels/table.h"
#include "support/hook_language.h"
#include "support/driver.h"
#include "support/panel_frames.h"
#include "support/text_app.h"

namespace table_merge_panels_test {

namespace fs = std::filesystem;
namespace table = brivane::ui::panels::table;
namespace merge = brivane::ui::panels::datamerge;
using brivane::json::Value;
using brivane::ui::testing::FrameDriver;
using brivane::ui::testing::TextApp;
using brivane::ui::testing::type_into;
using Sent = std::pair<std::string, Value>;

template <class F>
FrameDriver panel_window(F body) {
    return FrameDriver([body] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(320, 1000));
        ImGui::Begin("table-merge-panels", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    });
}

// Clicks the entry `key` of the open drop-down list (its closed box may show the same text).
bool click_entry(FrameDriver& d, std::string_view key) {
    for (const brivane::ui::kit::WidgetRecord& w : d.log().last())
        if (w.kind == "menuItem" && w.key == key) {
            const brivane::ui::kit::Vec2 c = w.rect.centre();
            namespace input = brivane::ui::input;
            d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
                    input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
            d.settle();
            return true;
        }
    return false;
}

// The one-text-frame app with a table of `rows` × `cols` at the caret, the caret in its first
// cell.
struct TableApp : TextApp {
    explicit TableApp(int rows = 3, int cols = 2) {
        exec("table.insert", {{"rows", rows}, {"cols", cols}});
        brivane::ui::kit::memory().clear();
        runs.clear();
    }
    Value get() {
        auto r = app.session.execute("table.get", Value::object());
        return r ? *r : Value();
    }
    std::vector<Sent> take() { return std::exchange(runs, {}); }
};

// ---- the dock

TEST(TableMergeDock, EachIdDrawsItsPanel) {
    const std::pair<const char*, const char*> cases[] = {{"table", "tp_rows"}, {"dataMerge", "Select Data Source…"}};
    for (const auto& [id, key] : cases) {
        TableApp t;
        t.app.ui_state.openPanel = std::string(id);
        FrameDriver d(t.app);
        d.settle();
        const brivane::ui::kit::WidgetRecord* w = d.widget(key);
        ASSERT_TRUE(w) << id;
        EXPECT_GT(w->rect.x0, 0) << id;
        EXPECT_LT(w->rect.x1, static_cast<float>(t.app.window_width)) << id;
    }
}

// ---- counts and readings

TEST(TableCounts, HeldToTheTableAndToTheRegionLimit) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double typed;
        std::uint64_t current, want;
    } counts[] = {
        {5, 3, 5},       {0, 3, 1},        {-1, 3, 1},   {2.5, 3, 3},         {2.4, 3, 2},
        {-0.5, 3, 1},    {1e300, 3, 1003}, {inf, 3, 1003}, {-inf, 3, 1},       {std::nan(""), 3, 1},
        {5000, 4000, 5000}, {1e19, 1, 1001},
    };
    for (const auto& c : counts) EXPECT_EQ(table::count_target(c.typed, c.current), c.want) << c.typed;
    const std::pair<double, std::uint64_t> regions[] = {
        {2.9, 2}, {-1, 0}, {0.5, 0}, {100, 100}, {101, 100}, {1e308, 100}, {std::nan(""), 0}};
    for (const auto& [typed, want] : regions) EXPECT_EQ(table::region_rows(typed), want) << typed;
}

TEST(TableCounts, TheMostAFieldTakes) {
    const struct {
        std::uint64_t current, across, want;
    } cases[] = {
        {3, 2, 1003},     // one change adds at most a thousand
        {3, 400, 250},    // within the cells of the largest table
        {600, 400, 600},  // never below what the table has
        {1, 0, 1001},    {std::numeric_limits<std::uint64_t>::max(), 1, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(table::count_bound(c.current, c.across), c.want) << c.current;
}

// The texts people type into Columns, by language: rounded (halves away from zero) and raised
// to one column; a text that is not a number, or a count past what the table can take, is
// refused with the reason and changes nothing.
TEST(TablePanel, ColumnsTypedByLanguage) {
    TableApp t(2, 2);
    FrameDriver d = panel_window([&] { table::show(t.app); });
    d.step(2);
    const bool was = brivane::ui::i18n::french_flag();
    const struct {
        const char* text;
        bool french;
        std::uint64_t columns;
        const char* status;
    } cases[] = {
        {"2,5", true, 3, ""},
        {"2,5", false, 2, "\u201c2,5\u201d is not a number"},
        {"1.5", false, 2, ""},
        {"1e1", true, 10, ""},
        {"2.5E-1", false, 1, ""},
        {"1e308", false, 2, "\u201c1e308\u201d is too large: at most 1002"},
        {"1e308", true, 2, "\u00ab 1e308 \u00bb est trop grand : au plus 1002"},
        {"-0", false, 1, ""},
        {"12abc3", false, 2, "\u201c12abc3\u201d is not a number"},
        {"10mm", true, 2, "\u00ab 10mm \u00bb n'est pas un nombre"},
        {"10+5", false, 15, ""},
        {"", false, 2, ""},
        {"   ", true, 2, ""},
    };
    for (const auto& c : cases) {
        const std::string label = std::string("\"") + c.text + (c.french ? "\" (fr)" : "\" (en)");
        brivane::ui::i18n::french_flag() = false;
        if (t.get()["columns"].size() != 2) type_into(d, "tp_cols", "2");
        ASSERT_EQ(t.get()["columns"].size(), 2u) << label;
        (void)brivane::ui::widgets::num::take_refusal();
        brivane::ui::i18n::french_flag() = c.french;
        type_into(d, "tp_cols", c.text);
        EXPECT_EQ(t.get()["columns"].size(), c.columns) << label;
        EXPECT_EQ(brivane::ui::widgets::num::take_refusal().value_or(""), c.status) << label;
    }
    brivane::ui::i18n::french_flag() = was;
}

TEST(TableCounts, InsertOrDeleteTheDifference) {
    const Value id = 7;
    const struct {
        bool rows;
        double typed;
        std::uint64_t current;
        std::optional<table::CountChange> want;
    } cases[] = {
        {true, 2, 5, table::CountChange{"table.deleteRow", {{"table", 7}, {"rows", {2, 4}}}}},
        {true, 5, 2, table::CountChange{"table.insertRow", {{"table", 7}, {"rows", {1, 1}}, {"where", "below"}, {"count", 3}}}},
        {false, 4, 2, table::CountChange{"table.insertColumn", {{"table", 7}, {"cols", {1, 1}}, {"where", "right"}, {"count", 2}}}},
        {false, -1, 3, table::CountChange{"table.deleteColumn", {{"table", 7}, {"cols", {1, 2}}}}},
        {true, 0, 1, std::nullopt},  // never the whole table
        {true, 3, 3, std::nullopt},
        {true, 3, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(table::count_change(c.rows, c.typed, c.current, id), c.want) << c.typed;
    EXPECT_EQ(table::inset_args({1, 2}, 1, -3), Value({1, 0, 4, 4}));
    EXPECT_EQ(table::inset_args({1, 2, 3, 4}, 3, 9), Value({1, 2, 3, 9}));
}

TEST(MergeReadings, FieldsChoicesRecordsAndLimit) {
    using F = merge::Field;
    const std::pair<const char*, std::vector<F>> fields[] = {
        {R"([{"name": "Name", "kind": "text", "uses": 2}, {"name": "@Photo", "kind": "image"}])",
         {{"Name", "text", 2}, {"@Photo", "image", 0}}},
        {R"([{"name": 5, "kind": null, "uses": -1}, 3, {"uses": 1.5}])", {{"", "text", 0}, {"", "text", 0}, {"", "text", 0}}},
        {R"({"name": "x"})", {}},
        {R"(null)", {}},
    };
    for (const auto& [answer, want] : fields) EXPECT_EQ(merge::read_fields(Value::parse(answer)), want) << answer;
    for (const char* kind : {"image", "qr"}) EXPECT_TRUE(merge::binds_to_frame(kind));
    for (const char* kind : {"text", "hyperlink", ""}) EXPECT_FALSE(merge::binds_to_frame(kind));

    EXPECT_EQ(merge::choice_label("multiple", merge::PER_PAGE), "Multiple records");
    EXPECT_EQ(merge::choice_label("sideways", merge::ARRANGE), "sideways");

    using S = merge::Step;
    const struct {
        S step;
        std::uint32_t shown, count, want;
    } steps[] = {
        {S::Previous, 1, 5, 1}, {S::Previous, 3, 5, 2}, {S::Next, 5, 5, 5},  {S::Next, 4294967295u, 4294967295u, 4294967295u},
        {S::Next, 2, 5, 3},     {S::First, 4, 5, 1},    {S::Last, 2, 5, 5}, {S::Previous, 9, 5, 5},
    };
    for (const auto& c : steps) EXPECT_EQ(merge::step_record(c.step, c.shown, c.count), c.want) << c.shown;

    const std::pair<double, Value> limits[] = {{0, nullptr}, {0.7, nullptr}, {5, 5}, {-3, nullptr}, {1e12, 100000}};
    for (const auto& [typed, want] : limits) EXPECT_EQ(merge::limit_args(typed), (Value{{"limit", want}})) << typed;
}

// ---- Table panel

TEST(TablePanel, EmptyStateOffersToCreateATable) {
    TextApp t;
    FrameDriver d = panel_window([&] { table::show(t.app); });
    d.step(2);
    ASSERT_TRUE(d.widget("Place the insertion point in a table, or create one."));
    EXPECT_FALSE(d.widget("tp_rows"));
    ASSERT_TRUE(d.click("Create Table…"));
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0], (Sent{"app.insertTableDialog", Value::object()}));
    ASSERT_TRUE(t.app.ui_state.open_dialog);
    EXPECT_EQ(t.app.ui_state.open_dialog->id, "insertTable");
}

TEST(TablePanel, MovesAreBoundedAndCountsChangeTheTable) {
    TableApp t(3, 2);
    FrameDriver d = panel_window([&] { table::show(t.app); });
    d.step(2);
    const std::pair<const char*, bool> moves[] = {{"Row ↑", false}, {"Row ↓", true}, {"Col ←", false}, {"Col →", true}};
    for (const auto& [key, enabled] : moves) {
        ASSERT_TRUE(d.widget(key)) << key;
        EXPECT_EQ(d.widget(key)->enabled, enabled) << key;
    }
    EXPECT_EQ(d.widget("tp_rows")->text, "3");
    // The move labels speak the interface's language, their arrows kept.
    {
        const ui_test::HookLanguage french(true);
        brivane::ui::kit::translate::install(&brivane::ui::i18n::translate);
        t.app.ui_state.language = "fr";
        d.step(2);
        const std::pair<const char*, const char*> shown[] = {
            {"Row ↑", "Rangée ↑"}, {"Row ↓", "Rangée ↓"}, {"Col ←", "Col. ←"}, {"Col →", "Col. →"}};
        for (const auto& [key, text] : shown) EXPECT_EQ(d.widget(key)->text, text);
        brivane::ui::kit::translate::install(nullptr);
    }
    t.app.ui_state.language = "";
    d.step(2);
    ASSERT_TRUE(d.click("Row ↑"));  // disabled: nothing
    ASSERT_TRUE(d.click("Col →"));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"table.moveColumn", {{"from", 0}, {"to", 1}}}}));

    // Rows 3 → 5 inserts two; "0" and "-1" keep one row and the table; "1e400" sends nothing.
    const Value id = t.get()["table"];
    type_into(d, "tp_rows", "5");
    EXPECT_EQ(t.get()["rows"].size(), 5u);
    type_into(d, "tp_rows", "0");
    EXPECT_EQ(t.get()["rows"].size(), 1u);
    EXPECT_EQ(t.get()["table"], id);
    type_into(d, "tp_rows", "-1");
    type_into(d, "tp_rows", "1e400");
    EXPECT_EQ(t.get()["rows"].size(), 1u);
    type_into(d, "tp_cols", "4");
    EXPECT_EQ(t.get()["columns"].size(), 4u);
    EXPECT_EQ(t.take(), (std::vector<Sent>{
                            {"table.insertRow", {{"table", id}, {"rows", {2, 2}}, {"where", "below"}, {"count", 2}}},
                            {"table.deleteRow", {{"table", id}, {"rows", {1, 4}}}},
                            {"table.insertColumn", {{"table", id}, {"cols", {1, 1}}, {"where", "right"}, {"count", 2}}},
                        }));

    // Header and footer rows: whole numbers of the rows the table has, one body row left; a
    // count past them, a fraction or a negative count is refused, and no row is added.
    type_into(d, "tp_rows", "3");
    t.take();
    for (const char* typed : {"1.9", "-1", "1e308", "3"}) {
        type_into(d, "tp_hdr", typed);
        EXPECT_EQ(t.get()["headerRows"], 0) << typed;
        EXPECT_EQ(t.get()["rows"].size(), 3u) << typed;
    }
    EXPECT_EQ(brivane::ui::widgets::num::take_refusal().value_or(""), "Header Rows: \u201c3\u201d is too large: at most 2");
    type_into(d, "tp_hdr", "1");
    EXPECT_EQ(t.get()["headerRows"], 1);
    type_into(d, "tp_ftr", "2");
    EXPECT_EQ(brivane::ui::widgets::num::take_refusal().value_or(""), "Footer Rows: \u201c2\u201d is too large: at most 1");
    type_into(d, "tp_ftr", "1");
    EXPECT_EQ(t.get()["footerRows"], 1);
    EXPECT_EQ(t.get()["rows"].size(), 3u);
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"table.options", {{"headerRows", 1}}},
                                           {"table.options", {{"footerRows", 1}}}}));
}

// With one column selected a cell style goes to that column's cells; a table style to the table.
TEST(TablePanel, AStyleGoesToWhatIsSelected) {
    TableApp t(3, 2);
    t.exec("style.cell.create", {{"name", "Shaded"}});
    brivane::engine::DocState& st = *t.app.session.active_state();
    const brivane::doc::TextSel caret = *st.selection.text;
    st.selection.cells = brivane::doc::TableSel{caret.story, caret.cell->table, {0, 1, 2, 1}};
    FrameDriver d = panel_window([&] { table::show(t.app); });
    d.step(2);
    ASSERT_TRUE(d.click("[None]"));
    ASSERT_TRUE(click_entry(d, "Shaded"));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"style.cell.apply", {{"name", "Shaded"}}}}));
    const Value got = t.get();
    ASSERT_EQ(got["cells"].size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(got["cells"][k]["style"] == "Shaded", k % 2 == 1) << k;
}

TEST(TablePanel, CellStylesJustificationInsetsAndOptions) {
    TableApp t(2, 2);
    t.exec("style.cell.create", {{"name", "Shaded"}});
    FrameDriver d = panel_window([&] { table::show(t.app); });
    d.step(2);
    const Value id = t.get()["table"];
    ASSERT_TRUE(d.widget("[Basic Table]"));
    ASSERT_TRUE(d.click("[None]"));
    ASSERT_TRUE(click_entry(d, "Shaded"));
    ASSERT_TRUE(d.click("New Table Style"));
    ASSERT_TRUE(d.click("Center"));
    EXPECT_TRUE(d.widget("Center")->checked);
    // −3 in the top inset sends 0 for it, the others as they are.
    type_into(d, "tp_inset0", "-3");
    ASSERT_TRUE(d.click("Repeat Header Rows"));
    ASSERT_TRUE(d.click("Alternating Row Fills"));
    // The rule: the other one sends it, the current one again sends nothing.
    ASSERT_TRUE(d.click("At Least"));
    ASSERT_TRUE(click_entry(d, "Exactly"));
    ASSERT_TRUE(d.click("Exactly"));
    ASSERT_TRUE(click_entry(d, "Exactly"));
    const std::vector<Sent> want{
        {"style.cell.apply", {{"name", "Shaded"}}},  // the cell of the caret, not the table
        {"style.table.create", {{"name", "Table Style 1"}}},
        {"table.setCell", {{"vj", "center"}}},
        {"table.setCell", {{"insets", {0, 4, 4, 4}}}},
        {"table.options", {{"repeatHeader", false}}},
        {"table.options",
         {{"altRows", {{"first", 1}, {"firstColor", "[Black]"}, {"firstTint", 0.1}, {"next", 1}, {"nextColor", "[None]"}}}}},
        {"table.setRowHeight", {{"mode", "exactly"}}},
    };
    EXPECT_EQ(t.take(), want);
    // Picking a cell style in the panel gives the cell of the caret that style, and no other.
    const Value got = t.get();
    ASSERT_EQ(got["cells"].size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(got["cells"][k]["style"] == "Shaded", k == 0) << got["cells"][k].dump();
    EXPECT_EQ(d.widget("Shaded")->kind, "dropdown");
    EXPECT_FALSE(d.widget("Repeat Header Rows")->checked);
    EXPECT_TRUE(d.widget("Alternating Row Fills")->checked);
}

TEST(TablePanel, AFailedMoveSaysTable) {
    TableApp t(3, 2);
    t.exec("table.merge", {{"rows", {0, 1}}, {"cols", {0, 0}}});
    FrameDriver d = panel_window([&] { table::show(t.app); });
    d.step(2);
    ASSERT_TRUE(d.click("Row ↓"));
    EXPECT_EQ(t.app.ui_state.status_text.rfind("Table: ", 0), 0u) << t.app.ui_state.status_text;
    EXPECT_NE(t.app.ui_state.status_text.find("Unmerge cells that span rows first"), std::string::npos)
        << t.app.ui_state.status_text;
}

// A row height that pushes rows out of the frame says so, naming them, in the window's language.
TEST(TablePanel, ARowHeightThatPushesRowsOutNamesThem) {
    TableApp t(12, 1);
    t.app.ui_state.language = "fr";
    t.app.ui_state.openPanel = std::string("table");
    FrameDriver d(t.app);
    d.settle();
    type_into(d, "tp_rowh", "100");  // picas: taller than the page
    EXPECT_TRUE(t.app.ui_state.status_text.starts_with("Hauteur de rangée : fait · 1 avertissement"))
        << t.app.ui_state.status_text;
    ASSERT_EQ(t.app.ui_state.status_details.size(), 1u);
    EXPECT_TRUE(t.app.ui_state.status_details[0].starts_with(
        "Les rangées 1 à 12 ne tiennent pas : le tableau est en excès"))
        << t.app.ui_state.status_details[0];
}

// Typing in a cell that pushes rows out of the frame says so in the status bar, in the window's
// language, once: at the letter that starts the overset, not at every letter after it.
TEST(TablePanel, TypingThatPushesRowsOutSaysSoOnce) {
    TableApp t(3, 1);
    t.app.ui_state.language = "fr";
    std::vector<std::string> said;
    for (int letter = 0; letter < 40; ++letter) {
        const std::uint64_t serial = t.app.status_serial;
        ASSERT_TRUE(t.app.run("text.insert", {{"text", "\n"}}));
        if (t.app.status_serial != serial) said.push_back(t.app.ui_state.status_text);
    }
    EXPECT_EQ(said, std::vector<std::string>{"La rangée 3 ne tient pas : le tableau est en excès"});
    // It stays while the person types on, and goes once something else is done.
    t.app.follow_status();
    EXPECT_EQ(t.app.ui_state.status_text, "La rangée 3 ne tient pas : le tableau est en excès");
    ASSERT_TRUE(t.app.run("text.delete", Value::object()));
    t.app.follow_status();
    EXPECT_EQ(t.app.ui_state.status_text, "");
}

// A value a command takes at the nearest end of its range is listed with what it did, in the
// window's language, as the rows it pushed out are.
TEST(TablePanel, AValueTakenAtItsBoundIsListedWithTheDone) {
    TableApp t(3, 1);
    t.app.ui_state.language = "fr";
    ASSERT_TRUE(t.app.run_told("table.setColumnWidth", {{"width", 1}}, nullptr));
    EXPECT_TRUE(t.app.ui_state.status_text.starts_with("Largeur de colonne : fait · 1 avertissement"))
        << t.app.ui_state.status_text;
    ASSERT_EQ(t.app.ui_state.status_details.size(), 1u);
    EXPECT_NE(t.app.ui_state.status_details[0].find("1 pris comme 3 (de 3 à 10000)"), std::string::npos)
        << t.app.ui_state.status_details[0];
}

// ---- Data Merge panel

TEST(MergeChoice, ShowsTheTranslatedLabelOrTheStoredValue) {
    const std::pair<std::string_view, const char*> cases[] = {{"all", "Tous les enregistrements"}, {"sideways", "sideways"}};
    for (const auto& [current, shown] : cases) {
        FrameDriver d = panel_window([current = current] { (void)merge::choice("dm_records", current, merge::RECORDS, "fr"); });
        d.step(2);
        ASSERT_TRUE(d.widget(shown)) << current;
        EXPECT_EQ(d.widget(shown)->kind, "dropdown");
        ASSERT_TRUE(d.click(shown));
        EXPECT_TRUE(d.widget("Un enregistrement")) << current;  // the open list, translated
    }
}

struct MergeApp : TextApp {
    fs::path dir = fs::temp_directory_path() / "table_merge_panels_test";
    std::vector<std::string> kinds;
    std::optional<std::string> next_pick;
    MergeApp() {
        fs::create_directories(dir);
        std::ofstream(dir / "people.csv") << "Name,@Photo\nAda,a.png\nBob,b.png\nCy,c.png\n";
        app.services.pick_file = [this](const std::string& kind) {
            kinds.push_back(kind);
            return next_pick;
        };
        brivane::ui::kit::memory().clear();
    }
    ~MergeApp() { fs::remove_all(dir); }
    const brivane::doc::DataMerge& merge() { return app.session.active_state()->doc->dataMerge; }
    std::vector<Sent> take() { return std::exchange(runs, {}); }
};

TEST(DataMergePanel, NoDocumentShowsOnlyItsHeader) {
    brivane::ui::BrivaneApp app{brivane::engine::Session()};
    FrameDriver d = panel_window([&] { merge::show(app); });
    d.step(2);
    ASSERT_EQ(d.log().last().size(), 1u);
    EXPECT_EQ(d.log().last()[0].key, "No data source");
}

TEST(DataMergePanel, SourceFieldsPreviewAndOptions) {
    MergeApp t;
    FrameDriver d = panel_window([&] { merge::show(t.app); });
    d.step(2);
    EXPECT_FALSE(d.widget("Update")->enabled);
    EXPECT_FALSE(d.widget("First")->enabled);
    ASSERT_TRUE(
        d.widget("Choose a data source: Select Data Source\u2026 in the Data Merge panel, then a CSV, TSV, text or "
                 "Excel file."));

    // A cancelled choice only says how else to give data.
    ASSERT_TRUE(d.click("Select Data Source…"));
    EXPECT_EQ(
        t.app.ui_state.status_text,
        "Choose a data source: Select Data Source\u2026 in the Data Merge panel, then a CSV, TSV, text or Excel file.");
    EXPECT_TRUE(t.take().empty());

    t.next_pick = (t.dir / "people.csv").string();
    ASSERT_TRUE(d.click("Select Data Source…"));
    EXPECT_EQ(t.kinds, (std::vector<std::string>{"dataMerge", "dataMerge"}));
    ASSERT_EQ(t.merge().sources.size(), 1u);
    d.step(2);
    ASSERT_TRUE(d.widget("people.csv"));
    EXPECT_TRUE(d.widget("Update")->enabled);
    ASSERT_TRUE(d.widget("Name"));
    ASSERT_TRUE(d.click("Insert field"));
    ASSERT_TRUE(d.click("Bind to frame"));

    // A picture frame the photo fills, whose files are missing.
    const auto made =
        t.app.session.execute("frame.create", {{"rect", {300, 300, 400, 400}}, {"content", "unassigned"}});
    ASSERT_TRUE(made);
    ASSERT_TRUE(t.app.session.execute("data.placeholder.add", {{"field", "Photo"}, {"item", (*made)["id"]}}));

    // The preview and its navigator; the status says which record is shown and the panel lists
    // what of it prints wrong.
    ASSERT_TRUE(d.click("Preview"));
    EXPECT_EQ(t.app.session.active_state()->preview_record, 1u);
    EXPECT_TRUE(t.app.ui_state.status_text.starts_with("Previewing record 1 \u00b7 1 warning"))
        << t.app.ui_state.status_text;
    d.step(2);
    EXPECT_TRUE(d.widget("Record 1, field Photo: missing image a.png."));
    ASSERT_TRUE(d.click("Previous"));  // already the first: nothing
    ASSERT_TRUE(d.click("Next"));
    ASSERT_TRUE(d.click("Last"));
    ASSERT_TRUE(d.click("Next"));  // already the last: nothing
    EXPECT_EQ(t.app.session.active_state()->preview_record, 3u);
    ASSERT_TRUE(d.click("Preview"));
    EXPECT_FALSE(t.app.session.active_state()->preview_record);

    // Options: one key each; the current choice again sends nothing; a limit of 0 removes it.
    ASSERT_TRUE(d.click("Single record"));
    ASSERT_TRUE(click_entry(d, "Single record"));
    ASSERT_TRUE(d.click("Single record"));
    ASSERT_TRUE(click_entry(d, "Multiple records"));
    d.step(2);
    ASSERT_TRUE(d.widget("Rows first"));
    type_into(d, "dm_limit", "5");
    type_into(d, "dm_limit", "0");
    ASSERT_TRUE(d.click("Link images"));
    ASSERT_TRUE(d.click("Create Merged Document…"));
    const auto sent = t.take();
    const std::vector<Sent> want{
        {"data.source.select", {{"path", (t.dir / "people.csv").string()}}},
        {"data.placeholder.add", {{"field", "Name"}, {"role", "text"}}},
        {"data.placeholder.add", {{"field", "Photo"}}},
        {"data.preview", {{"record", 1}}},
        {"data.preview", {{"record", 2}}},
        {"data.preview", {{"record", 3}}},
        {"data.preview.stop", Value::object()},
        {"data.options", {{"perPage", "multiple"}}},
        {"data.options", {{"limit", 5}}},
        {"data.options", {{"limit", nullptr}}},
        {"data.options", {{"linkImages", false}}},
        {"data.merge", {{"title", "Untitled-1 merged"}}},  // the new document named in the interface language
    };
    EXPECT_EQ(sent, want);
    EXPECT_EQ(t.merge().options.perPage, "multiple");
    EXPECT_FALSE(t.merge().options.limit);
}

// A column of picture files headed without "@" is a picture field all the same: the panel marks
// it, says how a column becomes one, binds it to the selected frame as a picture, and a text
// field asked for with a text frame selected goes at the end of its text; the merge then shows
// each record's picture in its frame.
TEST(DataMergePanel, APictureColumnFillsTheSelectedFrame) {
    MergeApp t;
    for (const char* name : {"ada.png", "bob.png"}) {
        const std::vector<std::uint8_t> rgba(4 * 2 * 4, 0x80);
        const auto png = brivane::images::encode_png(rgba, 4, 2);
        ASSERT_TRUE(png);
        std::ofstream(t.dir / name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    }
    const fs::path csv = t.dir / "class.csv";
    std::ofstream(csv) << "Name,photo\nAda," << (t.dir / "ada.png").string() << "\nBob," << (t.dir / "bob.png").string()
                       << "\n";
    t.exec("data.source.select", {{"path", csv.string()}});
    auto made = t.app.session.execute("frame.create", {{"rect", {320, 36, 500, 200}}});
    ASSERT_TRUE(made) << made.error().message();
    const std::uint64_t picture = (*made)["id"];
    t.exec("selection.set", {{"ids", {picture}}});
    t.take();

    FrameDriver d = panel_window([&] { merge::show(t.app); });
    d.step(2);
    ASSERT_TRUE(d.widget(merge::PICTURE_HINT));
    // A text field cannot go into a picture frame: the refusal says what it needs.
    EXPECT_FALSE(t.app.run("data.placeholder.add", {{"field", "Name"}, {"role", "text"}}));
    EXPECT_NE(t.app.ui_state.status_text.find("click in a text frame or select one"), std::string::npos)
        << t.app.ui_state.status_text;
    // The French window shows it whole: its sentence opens with a word of one letter.
    EXPECT_TRUE(brivane::ui::i18n::tr("fr", t.app.ui_state.status_text)
                    .starts_with("Un champ de texte va dans du texte : cliquez dans un bloc"))
        << t.app.ui_state.status_text;
    ASSERT_TRUE(d.click("Bind to frame"));
    t.select_frame();
    d.step(2);
    ASSERT_TRUE(d.click("Insert field"));
    const std::vector<Sent> want{
        {"data.placeholder.add", {{"field", "Name"}, {"role", "text"}}},
        {"data.placeholder.add", {{"field", "photo"}, {"role", "image"}}},
        {"data.placeholder.add", {{"field", "Name"}, {"role", "text"}}},
    };
    EXPECT_EQ(t.take(), want);
    ASSERT_EQ(t.merge().placeholders.size(), 2u);
    EXPECT_EQ(t.merge().placeholders[0].role, brivane::doc::PlaceholderRole::Image);
    EXPECT_EQ(t.merge().placeholders[1].role, brivane::doc::PlaceholderRole::Text);
    const brivane::doc::Document& before = *t.app.session.active_state()->doc;
    EXPECT_EQ(before.story(brivane::doc::StoryId{t.story})->text, "hello world<<Name>>");

    ASSERT_TRUE(d.click("Create Merged Document…"));
    const brivane::doc::Document& merged = *t.app.session.active_state()->doc;
    ASSERT_NE(&merged, &before);
    std::size_t pictures = 0;
    for (const brivane::doc::ItemId id : merged.all_items())
        if (merged.item(id)->content.graphic()) ++pictures;
    EXPECT_EQ(pictures, 2u) << t.app.ui_state.status_text;
}

TEST(DataMergePanel, AnUnreadableSourceKeepsThePreviousOne) {
    MergeApp t;
    FrameDriver d = panel_window([&] { merge::show(t.app); });
    d.step(2);
    t.next_pick = (t.dir / "people.csv").string();
    ASSERT_TRUE(d.click("Select Data Source…"));
    ASSERT_EQ(t.merge().sources.size(), 1u);
    const brivane::doc::DataSource before = t.merge().sources.front();
    for (const fs::path& bad : {t.dir / "missing.csv", t.dir}) {
        t.app.ui_state.status_text.clear();
        t.next_pick = bad.string();
        ASSERT_TRUE(d.click("Select Data Source…"));
        // The reason, with the file, and no command name.
        EXPECT_NE(t.app.ui_state.status_text.find(bad.string()), std::string::npos) << t.app.ui_state.status_text;
        EXPECT_EQ(t.app.ui_state.status_text.find("data.source.select"), std::string::npos) << t.app.ui_state.status_text;
        ASSERT_EQ(t.merge().sources.size(), 1u);
        EXPECT_EQ(t.merge().sources.front(), before);
        EXPECT_TRUE(d.widget("people.csv"));
    }
}

}  // namespace table_merge_panels_test
