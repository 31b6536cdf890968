// The About window, its credits and its licences: the number texts, the comparison on each key
// and the stable display order with its ties and empty dates, the view's key choice; the
// compiled-in credits against the repository's history, and the notices against what the build
// links; the window driven through
// frames above an open dialog (the three ways of closing it, Escape reaching only the upper
// modal), its tabs and the credits region, and its links going to the browser only as web
// addresses, a frame after the click.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/driver.h"
#include "ui/about.h"
#include "ui/app.h"
#include "ui/credits.h"
#include "ui/dialogs/dialog.h"
#include "ui/kit/layout.h"
#include "ui/kit/memory.h"
#include "ui/modals.h"
#include "ui/notices.h"
#include "fonts/fonts.h"

namespace about_test {

namespace about = brivane::ui::about;
namespace credits = brivane::ui::credits;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;
using brivane::ui::testing::FrameDriver;
using credits::Contributor;
using credits::NameMode;

const std::string MINUS = "\xE2\x88\x92";

// ---- numbers

TEST(Credits, GroupSignedAndShare) {
    const struct {
        std::uint64_t n;
        const char* text;
    } groups[] = {{0, "0"},
                  {999, "999"},
                  {1000, "1,000"},
                  {1234567, "1,234,567"},
                  {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"}};
    for (const auto& g : groups) EXPECT_EQ(credits::group(g.n), g.text) << g.n;
    EXPECT_EQ(credits::group("fr", 1557), "1\u00A0557");
    EXPECT_EQ(credits::group("fr", 999), "999");
    EXPECT_EQ(credits::group("", 1557), "1,557");

    // The contributors' header: each language's plural and grouping, and the day of stored data.
    const struct {
        std::string_view language;
        std::uint64_t people, commits;
        std::string_view made, text;
    } tallies[] = {
        {"", 1, 1557, "", "1 contributor \u00B7 1,557 commits"},
        {"", 0, 1, "", "0 contributors \u00B7 1 commit"},
        {"", 2, 0, "2026-12-28", "2 contributors \u00B7 0 commits \u00B7 as of 2026-12-28"},
        {"fr", 1, 1557, "", "1 contributeur \u00B7 1\u00A0557 validations"},
        {"fr", 0, 1, "", "0 contributeur \u00B7 1 validation"},
        {"fr", 1234, 2, "2026-12-28", "1\u00A0234 contributeurs \u00B7 2 validations \u00B7 au 2026-12-28"},
    };
    for (const auto& t : tallies)
        EXPECT_EQ(credits::tally(t.language, t.people, t.commits, t.made), t.text) << t.text;
    EXPECT_EQ(credits::made_on().size(), 10u) << "a day: " << credits::made_on();

    const auto delta = [](std::uint64_t added, std::uint64_t deleted) {
        return credits::signed_(static_cast<__int128>(added) - static_cast<__int128>(deleted));
    };
    EXPECT_EQ(delta(10, 25), MINUS + "15");
    EXPECT_EQ(delta(25, 10), "+15");
    EXPECT_EQ(delta(7, 7), "+0");
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(delta(MAX, 0), "+18,446,744,073,709,551,615");
    EXPECT_EQ(delta(0, MAX), MINUS + "18,446,744,073,709,551,615");  // no 64-bit overflow
    // A magnitude beyond the largest unsigned 64-bit number shows as that number.
    EXPECT_EQ(credits::signed_(-(static_cast<__int128>(MAX) * 4)), MINUS + "18,446,744,073,709,551,615");

    // Shares of the larger of the caller's count and the compiled-in total.
    const std::uint64_t total = credits::total_commits();
    EXPECT_EQ(credits::share(total, 0), "100%");
    EXPECT_EQ(credits::share(total, total * 2), "50%");
    EXPECT_EQ(credits::share(0, 0), "0%");
}

TEST(Credits, NamesDatesAndSummary) {
    const Contributor c{"ada", "2024-03-01T09:30:00Z", "", "Ada L.", std::nullopt, 3, 12, 1500, 2500, 1, 0};
    EXPECT_EQ(credits::shown_name(c, NameMode::Username), "@ada");
    EXPECT_EQ(credits::shown_name(c, NameMode::DisplayName), "Ada L.");
    EXPECT_EQ(credits::shown_name(c, NameMode::FullName), "@ada");  // no full name: the login
    // A name links only to a profile page the record holds, and only to a web one.
    EXPECT_FALSE(credits::profile_url(c).has_value());
    for (const auto& [profile, url] : std::vector<std::pair<std::string_view, std::optional<std::string>>>{
             {"https://example.org/ada", "https://example.org/ada"},
             {"http://example.org/ada", std::nullopt},
             {"javascript:alert(1)", std::nullopt},
             {"", std::nullopt}}) {
        Contributor linked = c;
        linked.profile = profile;
        EXPECT_EQ(credits::profile_url(linked), url) << profile;
    }

    const struct {
        std::string iso, shown;
    } dates[] = {
        {"2024-03-01T09:30:00Z", "2024-03-01"},
        {"2024-03-01", "2024-03-01"},
        {"", "\xE2\x80\x94"},
        {"garbage", "garbage"},
        // The 11th byte inside a character: the whole text.
        {"2024-03-0\xC3\xA9xyz", "2024-03-0\xC3\xA9xyz"},
    };
    for (const auto& d : dates) EXPECT_EQ(credits::date_text(d.iso), d.shown) << d.iso;

    EXPECT_EQ(c.summary(), "@ada: 3 PRs, 12 commits, +1,500 / " + MINUS + "2,500 lines (\xCE\x94 " + MINUS +
                               "1,000), +1 / " + MINUS + "0 binary assets, 2024-03-01 \xE2\x80\x93 \xE2\x80\x94");
}

// ---- order

const Contributor A{"@@Zoe", "2023-01-01T00:00:00Z", "2024-01-01T00:00:00Z", "zoé", "Zoé Z", 5, 10, 100, 50, 0, 0};
const Contributor B{"bob", "", "2022-05-05T00:00:00Z", std::nullopt, std::nullopt, 5, 20, 10, 900, 2, 1};
const Contributor C{"Carl", "2021-06-06T00:00:00Z", "", "Carl", "Carl C", 9, 20, 0, 0, 0, 3};

TEST(Credits, CompareOnEachKey) {
    const struct {
        const Contributor *a, *b;
        NameMode mode;
        std::uint8_t key;
        int want;
    } cases[] = {
        // Names: leading "@" skipped, lower-cased by Unicode rules, byte by byte.
        {&A, &B, NameMode::Username, 0, 1},   // "zoe" after "bob"
        {&B, &C, NameMode::Username, 0, -1},  // "bob" before "carl"
        {&C, &C, NameMode::Username, 0, 0},
        {&A, &C, NameMode::DisplayName, 0, 1},  // "zoé" after "carl"
        {&B, &A, NameMode::FullName, 0, -1},    // bob has no full name: "@bob" read as "bob"
        // Counts.
        {&A, &B, NameMode::Username, 1, 0},
        {&A, &C, NameMode::Username, 1, -1},
        {&B, &C, NameMode::Username, 2, 0},
        {&A, &B, NameMode::Username, 3, 1},
        {&A, &B, NameMode::Username, 4, -1},
        // The line delta, signed: +50 against −890 and 0.
        {&A, &B, NameMode::Username, 5, 1},
        {&B, &C, NameMode::Username, 5, -1},
        {&B, &A, NameMode::Username, 6, 1},
        {&C, &B, NameMode::Username, 7, 1},
        // Dates: an empty one after every other, whichever side it is on.
        {&B, &A, NameMode::Username, 8, 1},
        {&A, &B, NameMode::Username, 8, -1},
        {&C, &A, NameMode::Username, 8, -1},
        {&A, &C, NameMode::Username, 9, -1},
        {&C, &C, NameMode::Username, 9, 0},
        {&B, &A, NameMode::Username, 9, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(credits::compare(*c.a, *c.b, c.mode, c.key), c.want)
            << c.a->login << " " << c.b->login << " key " << int(c.key);
}

std::vector<std::string> logins(const std::vector<const Contributor*>& list) {
    std::vector<std::string> out;
    for (const Contributor* c : list) out.emplace_back(c->login);
    return out;
}

TEST(Credits, SortedIsStableWithTiesAndEmptyDatesLast) {
    // Two people of the same shown name and counts: the login decides, ascending, in both
    // directions.
    const Contributor twin1{"twin-b", "2020-01-01T00:00:00Z", "", "Twin", std::nullopt, 5, 1, 0, 0, 0, 0};
    const Contributor twin2{"twin-a", "2020-01-01T00:00:00Z", "", "Twin", std::nullopt, 5, 1, 0, 0, 0, 0};
    const std::vector<Contributor> list = {A, B, C, twin1, twin2};

    // Merged PRs, most first; ties by shown name A to Z whatever the direction.
    EXPECT_EQ(logins(credits::sorted(list, NameMode::Username, 1, false)),
              (std::vector<std::string>{"Carl", "bob", "twin-a", "twin-b", "@@Zoe"}));
    EXPECT_EQ(logins(credits::sorted(list, NameMode::Username, 1, true)),
              (std::vector<std::string>{"bob", "twin-a", "twin-b", "@@Zoe", "Carl"}));
    // Shown by display name, the twins tie on the name too: the login.
    EXPECT_EQ(logins(credits::sorted(list, NameMode::DisplayName, 0, true)),
              (std::vector<std::string>{"bob", "Carl", "twin-a", "twin-b", "@@Zoe"}));
    // First commit, ascending: the empty date last, shown as a dash.
    const auto first = credits::sorted(list, NameMode::Username, 8, true);
    EXPECT_EQ(logins(first), (std::vector<std::string>{"twin-a", "twin-b", "Carl", "@@Zoe", "bob"}));
    EXPECT_EQ(credits::date_text(first.back()->first), "\xE2\x80\x94");
    // Descending reverses the key only: the empty date first, the twins still by login.
    EXPECT_EQ(logins(credits::sorted(list, NameMode::Username, 8, false)),
              (std::vector<std::string>{"bob", "@@Zoe", "Carl", "twin-a", "twin-b"}));
    // The references point into the list given; nothing for an empty list.
    EXPECT_EQ(first.front(), &list[4]);
    EXPECT_TRUE(credits::sorted({}, NameMode::Username, 0, true).empty());

    // The compiled-in table: malformed or empty dates never throw, and every row is listed once.
    for (std::uint8_t key = 0; key < credits::SORT_KEYS; ++key)
        for (bool ascending : {false, true})
            EXPECT_EQ(credits::sorted(credits::contributors(), NameMode::FullName, key, ascending).size(),
                      credits::contributors().size());
}

TEST(Credits, ViewChoosesKeys) {
    credits::View v;
    EXPECT_EQ(v, (credits::View{true, false, 0, 8}));
    v.choose(1);  // counts fall
    EXPECT_EQ(v.sort_key, 1);
    EXPECT_FALSE(v.ascending);
    v.ascending = !v.ascending;  // the arrow
    v.choose(0);                 // names rise again
    EXPECT_TRUE(v.ascending);
    v.choose(9);
    EXPECT_TRUE(v.ascending);
    v.choose(200);  // beyond the list: its last key
    EXPECT_EQ(v.sort_key, 9);
    EXPECT_EQ(credits::sort_label(0), "Name (A\xE2\x80\x93Z)");
    EXPECT_EQ(credits::column_header(5), "\xCE\x94LOC");
}

// ---- the compiled-in rows and the history they come from

std::string run(const std::string& command, int& status) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        status = ::pclose(p);
    } else {
        status = -1;
    }
    return out;
}

TEST(CreditsData, TheRowsAreTheHistorys) {
    const std::string stored = std::string(BRIVANE_SOURCE_DIR) + "/libs/ui/data/credits.json";
    std::string path = stored;
    if (credits::from_history()) {
        // Built from the checkout's history: the tables are what the script makes of it at the
        // revision the build saw.
        path = ::testing::TempDir() + "credits_of_the_build.json";
        std::filesystem::copy_file(stored, path, std::filesystem::copy_options::overwrite_existing);
        int made = 0;
        const std::string made_report = run(std::string("python3 ") + BRIVANE_SOURCE_DIR + "/scripts/make-credits --at " +
                                           std::string(credits::made_from()) + " --data " + path + " 2>&1",
                                       made);
        ASSERT_EQ(made, 0) << made_report;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    const nlohmann::json data = nlohmann::json::parse(in);
    EXPECT_EQ(credits::made_from(), data.at("head").get<std::string>());

    // The compiled-in tables are the file's, row for row.
    EXPECT_EQ(credits::total_commits(), data.at("totalCommits").get<std::uint64_t>());
    const auto people = credits::contributors();
    ASSERT_EQ(people.size(), data.at("contributors").size());
    ASSERT_FALSE(people.empty());
    std::uint64_t commits = 0;
    for (std::size_t i = 0; i < people.size(); ++i) {
        const nlohmann::json& row = data["contributors"][i];
        const Contributor& c = people[i];
        EXPECT_EQ(c.login, row.at("login").get<std::string>());
        EXPECT_EQ(c.display_name.value_or(""), row.value("display", ""));
        EXPECT_EQ(c.full_name.value_or(""), row.value("full", ""));
        EXPECT_EQ(c.first, row.at("first").get<std::string>());
        EXPECT_EQ(c.last, row.at("last").get<std::string>());
        std::vector<std::uint64_t> counts;
        for (const char* key : {"prs", "commits", "added", "deleted", "binAdded", "binRemoved"})
            counts.push_back(row.at(key).get<std::uint64_t>());
        EXPECT_EQ((std::vector<std::uint64_t>{c.prs, c.commits, c.added, c.deleted, c.bin_added, c.bin_removed}),
                  counts)
            << c.login;
        EXPECT_EQ(credits::profile_url(c).value_or(""), row.value("profile", "")) << c.login;
        commits += c.commits;
    }
    // Each commit has its author; co-authors may credit one commit more than once.
    EXPECT_GE(commits, credits::total_commits());
    EXPECT_EQ(credits::models().size(), data.at("models").size());

    // The file is what the history gives at the revision it was made from: the script makes it
    // again from there and compares. That needs the whole history, which a shallow clone or an
    // unpacked archive lacks.
    std::ifstream stored_in(stored);
    const std::string head = nlohmann::json::parse(stored_in).at("head").get<std::string>();
    ASSERT_EQ(head.size(), 40u);
    ASSERT_EQ(head.find_first_not_of("0123456789abcdef"), std::string::npos);
    const std::string git = std::string("git -C ") + BRIVANE_SOURCE_DIR;
    int status = 0;
    const std::string shallow = run(git + " rev-parse --is-shallow-repository 2>/dev/null", status);
    if (status != 0 || shallow != "false\n") GTEST_SKIP() << "not a whole git checkout: the history cannot be read";
    (void)run(git + " cat-file -e " + head + "^{commit} 2>/dev/null", status);
    if (status != 0) GTEST_SKIP() << "the revision " << head << " is not in this checkout";
    const std::string report = run(
        std::string("python3 ") + BRIVANE_SOURCE_DIR + "/scripts/make-credits --check --at " + head + " 2>&1", status);
    EXPECT_EQ(status, 0) << report;
}

TEST(CreditsFrames, EmptyListsSayTheyAreEmpty) {
    FrameDriver driver([] {
        brivane::ui::kit::begin_area("##credits", {0, 0, 800, 600});
        (void)credits::contributors_ui(std::span<const Contributor>{});
        credits::models_ui(std::span<const credits::ModelRow>{}, 0);
        brivane::ui::kit::end_area();
    });
    driver.step(2);
    EXPECT_NE(driver.widget(credits::tally("", 0, credits::total_commits(),
                                           credits::from_history() ? std::string_view() : credits::made_on())),
              nullptr);
    EXPECT_NE(driver.widget("No contributor data was built into this copy."), nullptr);
    EXPECT_NE(driver.widget("No model credits were built into this copy."), nullptr);
}

// ---- the window

BrivaneApp bare_app() {
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    return app;
}

// A widget's key as the last frame laid it out, none when absent.
bool drawn(const FrameDriver& d, std::string_view key) { return d.widget(key) != nullptr; }

// Opens the window and runs frames until its size has settled (an auto-sized window takes a
// frame or two to fit its content, and is centred again as it does).
void open(BrivaneApp& app, FrameDriver& d, Value params = Value::object()) {
    ASSERT_TRUE(app.run("help.about", std::move(params)));
    d.settle();
    d.step(3);
}

// Clicks the last frame's widget of this kind and key (other regions have keys such as "Table"
// too); false when there is none.
bool click_kind(FrameDriver& d, std::string_view kind, std::string_view key) {
    for (const auto& w : d.log().last())
        if (w.kind == kind && w.key == key) {
            const auto c = w.rect.centre();
            d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
                    input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
            d.settle();
            return true;
        }
    return false;
}

void click_at(FrameDriver& d, float x, float y) {
    d.send({input::PointerMoved{x, y}, input::PointerButton{x, y, input::Button::Primary, true, {}},
            input::PointerButton{x, y, input::Button::Primary, false, {}}});
    d.settle();
}

TEST(AboutWindow, AboveTheDialogAndItsThreeWaysOfClosing) {
    BrivaneApp app = bare_app();
    FrameDriver driver(app);
    app.ui_state.open_dialog = Dialog::new_("newDocument", Value::object());
    open(app, driver);
    // Both modals' buttons are laid out, About above the dialog.
    EXPECT_TRUE(drawn(driver, "  Close  "));
    EXPECT_TRUE(drawn(driver, "  OK  "));
    EXPECT_TRUE(drawn(driver, "Cancel"));
    EXPECT_EQ(brivane::ui::modals(app).top(), "about");

    // Escape closes About only.
    driver.press(input::Key::Escape);
    EXPECT_FALSE(app.ui_state.about);
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_FALSE(drawn(driver, "  Close  "));
    EXPECT_TRUE(drawn(driver, "  OK  "));

    // A click on the backdrop closes About on every tab; the dialog below stays.
    for (const char* tab : {"about", "contributors", "models"}) {
        open(app, driver, {{"tab", tab}});
        ASSERT_TRUE(drawn(driver, "  Close  ")) << tab;
        click_at(driver, 3, 890);
        EXPECT_FALSE(app.ui_state.about) << tab;
        EXPECT_TRUE(app.ui_state.open_dialog) << tab;
    }

    // The Close button; then Escape reaches the dialog again.
    open(app, driver);
    ASSERT_TRUE(driver.click("  Close  "));
    EXPECT_FALSE(app.ui_state.about);
    ASSERT_TRUE(app.ui_state.open_dialog);
    driver.press(input::Key::Escape);
    EXPECT_FALSE(app.ui_state.open_dialog);

    // Opened while no dialog is, and a dialog opened under it later: About stays on top.
    open(app, driver);
    app.ui_state.open_dialog = Dialog::new_("newDocument", Value::object());
    driver.settle();
    EXPECT_EQ(brivane::ui::modals(app).top(), "about");
    driver.press(input::Key::Escape);
    EXPECT_FALSE(app.ui_state.about);
    EXPECT_TRUE(app.ui_state.open_dialog);
}

TEST(AboutWindow, TabsWidthsAndTheCreditsRegion) {
    brivane::ui::kit::memory().remove(credits::view_key());  // the defaults, whatever ran before
    BrivaneApp app = bare_app();
    FrameDriver driver(app);
    open(app, driver);
    EXPECT_EQ(app.ui_state.about_tab, 0);
    ASSERT_TRUE(drawn(driver, "Version 0.4.1"));
    EXPECT_TRUE(drawn(driver, about::NOTES[4]));
    const float about_width = driver.widget("  Close  ")->rect.x0;  // the footer's left edge
    for (const about::Link& link : about::LINKS) EXPECT_TRUE(drawn(driver, link.label)) << link.label;
    EXPECT_EQ(driver.widget(about::LINKS[0].label)->rect.height(), 34);
    EXPECT_EQ(driver.widget(about::LINKS[1].label)->rect.height(), 26);
    EXPECT_EQ(driver.widget(about::LINKS[0].label)->rect.width(), 460);

    ASSERT_TRUE(click_kind(driver, "selectable", "Contributors"));
    EXPECT_EQ(app.ui_state.about_tab, 1);
    driver.step(3);
    ASSERT_TRUE(drawn(driver, about::CREDITS_NOTE));
    EXPECT_FALSE(drawn(driver, "Version 0.4.1"));
    const brivane::ui::kit::WidgetRecord* credits_region = driver.widget("credits_region");
    ASSERT_NE(credits_region, nullptr);
    EXPECT_EQ(credits_region->rect.width(), 640);
    EXPECT_EQ(credits_region->rect.height(), 400);                // 0.7 × 900 stops at 400
    EXPECT_LT(driver.widget("  Close  ")->rect.x0, about_width);  // wider, so further left
    EXPECT_TRUE(drawn(driver, "Grab bag"));
    EXPECT_TRUE(drawn(driver, "@" + std::string(credits::contributors()[0].login)));

    // The table, sorted by a header click (counts fall), then reversed by the same header; kept
    // in the per-id memory across closing and opening.
    ASSERT_TRUE(click_kind(driver, "selectable", "Table"));
    driver.step(3);
    ASSERT_TRUE(click_kind(driver, "button", "PRs"));
    const auto view = [] { return brivane::ui::kit::memory().get_or<credits::View>(credits::view_key(), {}); };
    EXPECT_EQ(view(), (credits::View{false, true, 0, 1}));
    const auto* header = driver.widget("PRs");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text, "PRs \xE2\x96\xBC");
    ASSERT_TRUE(click_kind(driver, "button", "PRs"));
    EXPECT_EQ(view(), (credits::View{true, true, 0, 1}));
    ASSERT_TRUE(driver.click("  Close  "));
    EXPECT_FALSE(app.ui_state.about);
    open(app, driver);
    EXPECT_EQ(app.ui_state.about_tab, 1);  // the tab last shown
    EXPECT_EQ(view(), (credits::View{true, true, 0, 1}));
    EXPECT_TRUE(drawn(driver, "+LOC"));  // a column of the table
    ASSERT_TRUE(click_kind(driver, "selectable", "Models"));
    driver.step(3);
    EXPECT_TRUE(drawn(driver, about::CREDITS_NOTE));
    // The models the history credits, or the note that it credits none.
    EXPECT_TRUE(
        drawn(driver, credits::models().empty() ? "No model credits were built into this copy." : "% of all commits"));

    EXPECT_EQ(about::credits_height(100), 160);
    EXPECT_EQ(about::credits_height(400), 280);
    EXPECT_EQ(about::credits_height(2000), 400);
    EXPECT_EQ(about::content_width(0), 460);
    EXPECT_EQ(about::content_width(2), 640);
}

TEST(AboutWindow, LinksReachTheBrowserTheFrameAfterTheClick) {
    BrivaneApp app = bare_app();
    std::vector<std::string> opened;
    app.services.open_url = [&](const std::string& url) { opened.push_back(url); };
    FrameDriver driver(app);
    open(app, driver);
    driver.sink.commands.clear();
    for (const about::Link& link : about::LINKS) {
        const auto* row = driver.widget(link.label);
        ASSERT_NE(row, nullptr) << link.label;
        const auto c = row->rect.centre();
        // The release frame queues the address; the next frame hands it over.
        driver.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}}});
        driver.step(2);
        opened.clear();
        driver.send({input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
        driver.step();
        EXPECT_EQ(app.ui_state.pendingUrls, std::vector<std::string>{std::string(link.url)}) << link.label;
        EXPECT_TRUE(opened.empty());
        driver.step();
        EXPECT_EQ(opened, std::vector<std::string>{std::string(link.url)});
        EXPECT_TRUE(app.ui_state.pendingUrls.empty());
        EXPECT_TRUE(app.ui_state.about);  // the window stays open
        driver.settle();
    }
    std::vector<std::string> ran;
    for (const auto& c : driver.sink.commands) ran.push_back(c.id);
    EXPECT_EQ(ran, (std::vector<std::string>{"help.appPage", "help.website", "help.github"}));

    // A queued address that is not a web one never reaches the browser.
    opened.clear();
    app.ui_state.pendingUrls = {"file:///etc/passwd", "javascript:alert(1)"};
    driver.step(2);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(app.ui_state.pendingUrls.empty());
}

TEST(AboutWindow, UnknownTabOpensNothing) {
    BrivaneApp app = bare_app();
    app.ui_state.about_tab = 2;
    const auto r = app.run("help.about", {{"tab", "credits"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "help.about: unknown tab `credits` (about, contributors, models, licences)");
    EXPECT_FALSE(app.ui_state.about);
    EXPECT_EQ(app.ui_state.about_tab, 2);
}

// ---- the licences

TEST(Notices, EveryLinkedLibraryAndCompiledInFileIsListed) {
    namespace notices = brivane::ui::notices;
    // What the build found: the walk of the program's link graph reached its libraries.
    std::vector<std::string> linked;
    for (const notices::LinkedLibrary& l : notices::linked_libraries()) linked.emplace_back(l.name);
    for (const char* name : {"imgui", "glfw", "harfbuzz", "poppler-glib", "qpdf", "cairo", "fmt", "nlohmann_json"})
        EXPECT_NE(std::ranges::find(linked, name), linked.end()) << name;

    std::vector<std::string> names = linked;
    for (std::string_view f : notices::compiled_in_files()) names.emplace_back(f);
    for (const auto& font : brivane::fonts::compiled_in_fonts()) names.emplace_back(font.file);
    for (const std::string& name : names) EXPECT_NE(notices::covering(name), nullptr) << name << " is in no notice";

    // Every notice names something the build links or compiles in, but for what the libraries
    // bring in themselves.
    for (const notices::Notice& n : notices::list()) {
        const bool used = std::ranges::any_of(names, [&](const std::string& name) { return notices::covers(n, name); });
        const bool brought_in = n.kind.find("loaded by") != std::string_view::npos ||
                                n.kind.find("through") != std::string_view::npos;
        EXPECT_TRUE(used || brought_in) << n.component << " is not built in";
        EXPECT_FALSE(n.licence.empty()) << n.component;
        EXPECT_FALSE(n.copyright.empty()) << n.component;
        EXPECT_FALSE(notices::version(n).empty()) << n.component;
    }

    // Patterns and versions: the build's version wins over the file's.
    const notices::Notice fonts{"F", "font", "1.0", "OFL-1.1", "c", "Src-*.ttf Other.ttf"};
    const struct {
        std::string_view name;
        bool covered;
    } patterns[] = {{"Src-Regular.ttf", true},  {"Src-.ttf", true}, {"Other.ttf", true},
                    {"Src-Regular.otf", false}, {"Src", false},     {"XOther.ttf", false}};
    for (const auto& p : patterns) EXPECT_EQ(notices::covers(fonts, p.name), p.covered) << p.name;
    EXPECT_EQ(notices::version(fonts), "1.0");
    const notices::Notice* harfbuzz = notices::covering("harfbuzz");
    ASSERT_NE(harfbuzz, nullptr);
    const auto built = std::ranges::find(notices::linked_libraries(), "harfbuzz", &notices::LinkedLibrary::name);
    ASSERT_NE(built, notices::linked_libraries().end());
    EXPECT_EQ(notices::version(*harfbuzz), built->version);

    // The printed list holds every component and the GPL note.
    const std::string text = notices::text("0.4.1");
    EXPECT_TRUE(text.starts_with("Quendrel 0.4.1\n"));
    for (const notices::Notice& n : notices::list()) EXPECT_NE(text.find(n.component), std::string::npos);
    EXPECT_NE(text.find(notices::GPL_NOTE), std::string::npos);
}

TEST(AboutWindow, LicencesTabListsTheNotices) {
    namespace notices = brivane::ui::notices;
    BrivaneApp app = bare_app();
    FrameDriver driver(app);
    open(app, driver, {{"tab", "Licences"}});
    EXPECT_EQ(app.ui_state.about_tab, about::LICENCES_TAB);
    const brivane::ui::kit::WidgetRecord* region = driver.widget("licences_region");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->rect.width(), 640);
    EXPECT_TRUE(drawn(driver, notices::INTRO));
    EXPECT_TRUE(drawn(driver, notices::GPL_NOTE));
    EXPECT_TRUE(drawn(driver, "Copyright"));
    EXPECT_TRUE(drawn(driver, "Dear ImGui"));
    EXPECT_TRUE(drawn(driver, notices::version(*notices::covering("imgui"))));
    EXPECT_FALSE(drawn(driver, about::CREDITS_NOTE));
    // To the other tabs by their buttons.
    ASSERT_TRUE(click_kind(driver, "selectable", "Models"));
    EXPECT_EQ(app.ui_state.about_tab, 2);
    ASSERT_TRUE(click_kind(driver, "selectable", "Licences"));
    EXPECT_EQ(app.ui_state.about_tab, about::LICENCES_TAB);
    ASSERT_TRUE(click_kind(driver, "selectable", "About"));
    EXPECT_EQ(app.ui_state.about_tab, 0);
}

}  // namespace about_test
