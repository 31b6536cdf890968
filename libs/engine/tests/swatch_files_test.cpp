// Swatch-exchange files by command: merging loaded swatches by name, refusals, and what a save
// writes.

#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "color/ase.h"
#include "color/swatch.h"
#include "engine/session.h"
#include "fixture.h"
#include "format/base64.h"

namespace swatch_files_test {

using namespace brivane;
using namespace brivane::engine;
using color::Color;
using engine::testing::document;
using engine::testing::params;

color::Swatch colour(const char* name, Color c, bool hidden = false) {
    return {name, color::SwatchValue::Color{c, color::ColorType::Process}, false, !hidden, hidden};
}

// A new document with Sky and a hidden Mist.
struct SwatchFiles : ::testing::Test {
    Session s;
    DocState* st = nullptr;

    void SetUp() override {
        doc::Document d = document();
        d.swatches.push_back(colour("Sky", Color::rgb(0, 0, 1)));
        d.swatches.push_back(colour("Mist", Color::rgb(0.5f, 0.5f, 0.5f), true));
        s.add_document(DocState::new_(std::move(d)));
        st = s.active_state();
    }
    std::string run(const char* id, const json::Value& p) {
        auto r = s.execute(id, p);
        return r ? r->dump() : r.error().message();
    }
    const color::Swatch& named(std::string_view name) const {
        return *std::ranges::find(st->doc->swatches, name, &color::Swatch::name);
    }
};

TEST_F(SwatchFiles, LoadMergesByName) {
    const std::vector<color::Swatch> file = {colour("Sky", Color::rgb(1, 0, 0)), colour("Leaf", Color::rgb(0, 1, 0)),
                                             colour("Mist", Color::rgb(0, 0, 0)),
                                             colour("Leaf", Color::rgb(0, 0.5f, 0))};
    std::vector<color::Swatch> black = {colour("[Black]", Color::rgb(1, 1, 1))};
    const std::string base64 = format::base64_encode(color::ase::write(file));
    std::string broken = base64;
    for (std::size_t i = broken.size(); i > 8; i -= 8) broken.insert(i, "\r\n");
    struct Case {
        json::Value p;
        const char* answer;
    };
    const Case cases[] = {
        {{{"base64", base64}}, R"({"added":1,"replaced":0})"},
        {{{"base64", broken}, {"replace", false}}, R"({"added":1,"replaced":0})"},
        {{{"base64", base64}, {"replace", true}, {"path", "/nowhere"}}, R"({"added":1,"replaced":3})"},
        {{{"base64", format::base64_encode(color::ase::write(black))}, {"replace", true}},
         R"({"added":0,"replaced":0})"},
        {{{"base64", ""}}, "invalid parameters for `swatch.load`: the file ends early"},
        {{{"base64", "QVNF"}}, "invalid parameters for `swatch.load`: the file ends early"},
        {{{"base64",
           "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="}},
         "invalid parameters for `swatch.load`: not a swatch exchange file"},
        {{{"base64", 5}}, "invalid parameters for `swatch.load`: `base64` must be a text"},
        {json::Value::object(), "invalid parameters for `swatch.load`: give `path` or `base64`"},
        {json::Value::array({"x"}), "invalid parameters for `swatch.load`: give `path` or `base64`"},
    };
    for (const Case& c : cases) {
        // Each from the document as the fixture made it.
        s.close_document(0);
        SetUp();
        const auto before = st->doc;
        EXPECT_EQ(run("swatch.load", c.p), c.answer) << c.p.dump().substr(0, 80);
        if (c.answer[0] == 'i') {
            EXPECT_EQ(st->doc, before);
        }
    }
    // The last successful case of each kind, again, to look at the values.
    ASSERT_EQ(run("swatch.load", {{"base64", base64}}), R"({"added":1,"replaced":0})");
    EXPECT_EQ(named("Sky").value.get<color::SwatchValue::Color>()->color, Color::rgb(0, 0, 1));
    EXPECT_EQ(named("Leaf").value.get<color::SwatchValue::Color>()->color, Color::rgb(0, 1, 0));
    EXPECT_TRUE(named("Mist").hidden);
    ASSERT_EQ(run("swatch.load", {{"base64", base64}, {"replace", true}}), R"({"added":0,"replaced":4})");
    EXPECT_EQ(named("Sky").value.get<color::SwatchValue::Color>()->color, Color::rgb(1, 0, 0));
    EXPECT_EQ(named("Leaf").value.get<color::SwatchValue::Color>()->color, Color::rgb(0, 0.5f, 0));
    EXPECT_FALSE(named("Mist").hidden);
    EXPECT_FALSE(named("Mist").named);
    EXPECT_EQ(named("[Black]").value.get<color::SwatchValue::Color>()->color, Color::cmyk(0, 0, 0, 1));

    const std::string missing = (std::filesystem::temp_directory_path() / "no-such-folder-xyz/a.ase").string();
    const std::string refused = run("swatch.load", {{"path", missing}});
    EXPECT_TRUE(refused.starts_with("invalid parameters for `swatch.load`: " + missing + ": ")) << refused;
}

TEST_F(SwatchFiles, SaveWritesListedColourSwatches) {
    ASSERT_TRUE(s.execute("swatch.create", params(R"({"color": [255, 0, 0], "name": "Red", "spot": true})")));
    st->doc = [&] {
        doc::Document d = st->doc->clone();
        d.swatches.push_back({"Red 50", color::SwatchValue::Tint{"Red", 0.5f}, false, true, false});
        return std::make_shared<const doc::Document>(std::move(d));
    }();
    auto names = [](const json::Value& answer) {
        std::vector<std::string> out;
        const auto read = color::ase::read(format::base64_decode(answer["base64"].get<std::string>()));
        EXPECT_TRUE(read.has_value());
        if (read)
            for (const color::Swatch& s : *read) out.push_back(s.name);
        return out;
    };
    struct Case {
        const char* p;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {R"({})",
         {"C=100 M=0 Y=0 K=0", "C=0 M=100 Y=0 K=0", "C=0 M=0 Y=100 K=0", "C=0 M=100 Y=100 K=0", "C=100 M=0 Y=100 K=0",
          "C=100 M=100 Y=0 K=0", "C=15 M=100 Y=100 K=0", "C=75 M=5 Y=100 K=0", "C=100 M=90 Y=10 K=0", "Sky", "Red"}},
        {R"({"names": ["Red", "Mist", "Nope", 5, "[Black]", "Sky"]})", {"Sky", "Red"}},
        {R"({"names": ["Red 50"]})", {}},
    };
    for (const Case& c : cases) {
        auto r = s.execute("swatch.save", params(c.p));
        ASSERT_TRUE(r) << c.p;
        EXPECT_EQ(names(*r), c.written) << c.p;
    }
    const auto folder = std::filesystem::temp_directory_path() / ("swatch-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "out.ase").string();
    auto saved = s.execute("swatch.save", json::Value{{"path", path}, {"names", {"Red"}}});
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["path"], path);
    EXPECT_EQ((*saved)["bytes"], std::filesystem::file_size(path));
    const std::string bad = (folder / "missing" / "out.ase").string();
    const auto before = st->doc;
    auto refused = s.execute("swatch.save", json::Value{{"path", bad}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with("invalid parameters for `swatch.save`: " + bad + ": "))
        << refused.error().message();
    EXPECT_EQ(st->doc, before);
    std::filesystem::remove_all(folder);
}

}  // namespace swatch_files_test
