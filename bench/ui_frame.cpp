// One frame of the headless interface loop: the app's logic, then its layout between ImGui's
// NewFrame and Render, with no GL. Peer: a bare ImGui frame (NewFrame, one empty window,
// Render) in the same run. Target: within 1.5x the bare frame; later panels are measured
// against this baseline.
//
// And the same frame over an open three-page document, with the whole chrome drawn (application
// bar, status bar, tools panel, dock with an open flyout and a floating panel, document tabs).
// Target: at most 4 ms of CPU a frame; its ratio to the bare frame is printed.
//
// And a painter-heavy frame (2,000 hairlines, 200 concave fills, 100 dashed rectangles) through
// the kit's painter. Peer: the same primitives drawn by raw ImDrawList calls, convex fills for
// the concave ones and the dashes as lines placed by hand. Target: within 2x.
//
// And the font family picker open over a list of 1,000 families (beside the system's): the
// search row, the visible rows with their stars, names and "Sample" previews, the hidden rows
// only taking their place. Target: at most 4 ms of CPU a frame; its ratio to the bare frame is
// printed.
//
// And the whole chrome over a 200-page document (an overset text frame on every page, a linked
// image on every tenth) with the Links panel docked and the Preflight panel floating, listing
// every finding: the findings and the links list come from their caches, never from a check
// run in the frame. Target: at most 4 ms of CPU a frame; its ratio to the bare frame is printed.
//
// And the start screen (no document) with the seven template previews made and kept. Target: at
// most 4 ms of CPU a frame; its ratio to the bare frame is printed.
//
// And every dock panel, one at a time as the open flyout, over the corpus as a 300-page document
// (one story threaded through a frame a page) holding a note, an added and a deleted passage on
// every page, a caret in the middle of the story. Target: at most 4 ms of CPU a frame for each
// panel (Notes and Track Changes among them); every panel's time is printed beside the frame with
// no panel open. The test build takes a few pages of the corpus only.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "corpus.h"
#include "corpus_document.h"
#include "headless.h"
#include "ratio.h"
#include "engine/cmd/quendrel.h"
#include "fonts/fontdb.h"
#include "images/png_out.h"
#include "ui/app.h"
#include "ui/canvas/worker.h"
#include "ui/panels/properties/preflight.h"
#include "ui/quendrel/start.h"
#include "ui/kit/gl.h"
#include "ui/kit/memory.h"
#include "ui/kit/text.h"
#include "ui/panels/font_menu.h"
#include "ui/kit/frame.h"
#include "ui/kit/painter.h"
#include "ui/kit/platform.h"
#include "ui/menus/panels.h"

namespace bench_ui_frame {

namespace {

namespace kit = brivane::ui::kit;

// No window: no input, nothing drawn.
class NoWindow : public kit::Platform {
public:
    void wait(std::optional<double>) override {}
    void take_input(std::vector<brivane::ui::input::Event>&, std::vector<std::string>&,
                    brivane::ui::input::Modifiers& held, float) override {
        held = {};
    }
    kit::Surface surface() const override { return {1440, 900, 1440, 900, 1.0f}; }
    bool close_requested() const override { return false; }
    void resize(double, double, float) override {}
    void new_frame() override {}
    void present(ImDrawData*, std::span<const std::uint64_t>, std::vector<kit::Capture>&) override {}
};

// The app's own frame loop without a window, its fonts built on the CPU; with `with_textures`,
// a texture store of bytes, so that images are made and kept as in the window.
struct HeadlessApp {
    kit::FakeTextureStore textures;  // before the app: its textures go first
    kit::Context context;
    bool fonts = (context.build_fonts_on_cpu(), true);
    brivane::ui::BrivaneApp app{brivane::engine::Session()};
    std::atomic<bool> never{false};
    quendrel::Hooks hooks{app, never};
    NoWindow platform;
    kit::FrameLoop loop{platform, hooks};
    double time = 0;

    explicit HeadlessApp(bool with_textures = false) {
        if (with_textures) app.textures = &textures;
    }
    ~HeadlessApp() {
        // A page render still running ends first; the kept textures go back while their store lives.
        brivane::ui::canvas::join_workers();
        if (app.textures) kit::memory().clear();
    }
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;
    void frame() { loop.frame(time += 1.0 / 60); }
};

void headless_frame(benchmark::State& state) {
    HeadlessApp h;
    for (auto _ : state) h.frame();
}

void chrome_frame(benchmark::State& state) {
    HeadlessApp h;
    for (int i = 0; i < 3; ++i) h.frame();  // fonts, theme and the first layout
    if (!h.app.run("file.new", {{"pages", 3}, {"facingPages", false}})) {
        state.SkipWithError("file.new failed");
        return;
    }
    h.app.ui_state.openPanel = "swatches";
    h.app.ui_state.floating.emplace_back("stroke", std::array<float, 2>{400, 160});
    for (int i = 0; i < 3; ++i) h.frame();
    for (auto _ : state) h.frame();
}

// A 64 × 64 grey PNG in the temporary folder: placed 72 mm wide it has 23 ppi, under the
// preflight's least.
std::string link_image() {
    const auto path = std::filesystem::temp_directory_path() / "bench-ui-frame-link.png";
    const std::vector<std::uint8_t> rgba(64 * 64 * 4, 128);
    if (const auto png = brivane::images::encode_png(rgba, 64, 64))
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                    static_cast<std::streamsize>(png->size()));
    return path.string();
}

void links_preflight_frame(benchmark::State& state) {
    HeadlessApp h;
    for (int i = 0; i < 3; ++i) h.frame();
    auto& app = h.app;
    if (!app.run("file.new", {{"pages", 200}, {"facingPages", false}})) return state.SkipWithError("file.new failed");
    const std::string image = link_image();
    std::string overset;
    for (int i = 0; i < 50; ++i) overset += "lorem ipsum ";
    for (int page = 0; page < 200; ++page) {
        if (!app.run("frame.create",
                     {{"spread", page}, {"rect", {36, 36, 96, 60}}, {"content", "text"}, {"text", overset}}))
            return state.SkipWithError("frame.create failed");
        if (page % 10 == 0 && !app.run("file.place", {{"path", image}, {"spread", page}, {"x", 100}, {"y", 100}}))
            return state.SkipWithError("file.place failed");
    }
    (void)app.run("selection.set", {{"ids", brivane::json::Value::array()}});
    app.ui_state.openPanel = "links";
    app.ui_state.floating.emplace_back("preflight", std::array<float, 2>{400, 160});
    for (int i = 0; i < 3; ++i) h.frame();
    for (auto _ : state) h.frame();
    const auto findings = brivane::ui::panels::preflight_findings(app.session);
    state.counters["findings"] = findings ? static_cast<double>(findings->size()) : 0.0;
    const auto links = app.session.execute("links.list", brivane::json::Value::object());
    state.counters["links"] = links && links->is_array() ? static_cast<double>(links->size()) : 0.0;
}

void start_screen_frame(benchmark::State& state) {
    HeadlessApp h(true);
    for (int i = 0; i < 3; ++i) h.frame();  // the previews are made in the first frames
    bool missing = false;
    for (const auto& tpl : brivane::engine::cmd::quendrel::templates())
        (void)brivane::ui::quendrel::preview(kit::memory(), h.textures, tpl.key, h.app.ui_state.language,
                                             [&](std::string_view, const std::string&) {
                                                 missing = true;
                                                 return std::optional<brivane::ui::quendrel::PreviewImage>();
                                             });
    if (missing) return state.SkipWithError("a template preview was not kept");
    for (auto _ : state) h.frame();
}

#ifdef BRIVANE_TEX_PEER
constexpr std::uint64_t PANEL_PAGES = 300;
#else
constexpr std::uint64_t PANEL_PAGES = 6;  // the test build: a few pages, once
#endif

// The corpus over PANEL_PAGES pages (about 3,400 characters a page), with on every page one
// editorial note, one added and one deleted passage.
brivane::doc::Document annotated_corpus() {
    namespace doc = brivane::doc;
    std::vector<std::string> paras;
    std::size_t bytes = 0;
    for (const std::string& p : brivane::bench::corpus_paragraphs()) {
        if (bytes >= PANEL_PAGES * 3400) break;
        paras.push_back(p);
        bytes += p.size() + 1;
    }
    doc::Document d = brivane::bench::make_document(paras, PANEL_PAGES);
    doc::Story& story = *d.story_mut(*d.settings->primaryStory);
    const std::size_t step = story.text.size() / PANEL_PAGES;
    // From the end back, so that each edit leaves the places before it where they were.
    for (std::uint64_t k = PANEL_PAGES; k-- > 0;) {
        const std::size_t at = story.snap(k * step + step / 2);
        const auto mark = [&](std::size_t a, std::size_t b, doc::ChangeMark m) {
            story.format_chars(story.snap(a), story.snap(b), [m](doc::CharFormat& f) { f.over.mut().change = m; });
        };
        mark(at + 200, at + 260, doc::ChangeMark::Deleted);
        mark(at + 100, at + 140, doc::ChangeMark::Inserted);
        story.insert(at, doc::mark_text(doc::EDITORIAL_MARK));
    }
    for (std::size_t k = 0; k < story.editorial.size(); ++k) {
        doc::EditorialNote& note = doc::make_mut(story.editorial.mut(k));
        note.author = "Reviewer";
        note.text = fmt::format("Check the wording of this verse against the older edition ({}).", k + 1);
    }
    return d;
}

// The app over the annotated corpus, a caret in the middle of its story.
struct PanelBench {
    HeadlessApp h;
    bool ready = false;
    PanelBench() {
        for (int i = 0; i < 3; ++i) h.frame();
        h.app.session.add_document(brivane::engine::DocState::new_(annotated_corpus()));
        const brivane::doc::Document& d = *h.app.session.active_state()->doc;
        const brivane::doc::StoryId story = *d.settings->primaryStory;
        const std::size_t middle = d.story(story)->snap(d.story(story)->text.size() / 2);
        ready = static_cast<bool>(
            h.app.run("text.select", {{"story", story.value}, {"anchor", middle}, {"focus", middle}}));
        for (int i = 0; i < 3; ++i) h.frame();
    }
};

PanelBench& panel_bench() {
    static PanelBench b;
    return b;
}

void panel_frame(benchmark::State& state, std::string panel) {
    PanelBench& b = panel_bench();
    if (!b.ready) return state.SkipWithError("the caret could not be placed");
    if (panel.empty()) b.h.app.ui_state.openPanel.reset();
    else b.h.app.ui_state.openPanel = panel;
    for (int i = 0; i < 3; ++i) b.h.frame();  // the panel's first layout and memos
    for (auto _ : state) b.h.frame();
    b.h.app.ui_state.openPanel.reset();
}

void bare_frame(benchmark::State& state) {
    kit::Context context;
    context.build_fonts_on_cpu();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0f / 60;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::Begin("empty");
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
}

// A concave star of 10 points around (x, y).
std::vector<kit::Vec2> star_at(float x, float y) {
    std::vector<kit::Vec2> p;
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI * i / 5;
        const float r = i % 2 ? 8.0f : 20.0f;
        p.push_back({x + r * static_cast<float>(std::cos(a)), y + r * static_cast<float>(std::sin(a))});
    }
    return p;
}

// The shapes of one painter-heavy frame.
struct Scene {
    std::vector<std::array<kit::Vec2, 2>> lines;
    std::vector<std::vector<kit::Vec2>> stars;
    std::vector<kit::Rect> rects;
    Scene() {
        for (int i = 0; i < 2000; ++i) {
            const float x = static_cast<float>(i % 1400), y = static_cast<float>((i * 7) % 880);
            lines.push_back({kit::Vec2{x, y}, kit::Vec2{x + 30, y + 12}});
        }
        for (int i = 0; i < 200; ++i) stars.push_back(star_at(30.0f + (i % 20) * 70, 30.0f + (i / 20) * 80));
        for (int i = 0; i < 100; ++i) {
            const float x = 10.0f + (i % 10) * 140, y = 10.0f + (i / 10) * 88;
            rects.push_back({x, y, x + 120, y + 70});
        }
    }
};

template <class Draw>
void painter_frame(benchmark::State& state, Draw draw) {
    kit::Context context;
    context.build_fonts_on_cpu();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0f / 60;
    const Scene scene;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1440, 900));
        ImGui::Begin("canvas");
        draw(scene);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
}

void kit_painter_frame(benchmark::State& state) {
    painter_frame(state, [](const Scene& scene) {
        kit::DrawListPainter painter;
        const kit::Rgba ink{200, 200, 200, 255};
        for (const auto& l : scene.lines) painter.hairline(l[0], l[1], ink);
        for (const auto& s : scene.stars) painter.fill(s, {255, 0, 186, 255});
        for (const auto& r : scene.rects) painter.dashed_rect(r, 1, ink, {6, 4, 0});
    });
}

void raw_draw_list_frame(benchmark::State& state) {
    painter_frame(state, [](const Scene& scene) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImU32 ink = IM_COL32(200, 200, 200, 255);
        for (const auto& l : scene.lines) list->AddLine(ImVec2(l[0].x, l[0].y), ImVec2(l[1].x, l[1].y), ink, 1);
        std::vector<ImVec2> points;
        for (const auto& s : scene.stars) {
            points.clear();
            for (kit::Vec2 p : s) points.emplace_back(p.x, p.y);
            list->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), IM_COL32(255, 0, 186, 255));
        }
        // Dashes by hand, 6 on and 4 off along each side, as plain lines.
        for (const auto& r : scene.rects) {
            const ImVec2 corners[] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
            for (int side = 0; side < 4; ++side) {
                const ImVec2 a = corners[side], b = corners[(side + 1) % 4];
                const float length = std::hypot(b.x - a.x, b.y - a.y);
                for (float t = 0; t < length; t += 10) {
                    const float u = t / length, v = std::min(t + 6, length) / length;
                    list->AddLine(ImVec2(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u),
                                  ImVec2(a.x + (b.x - a.x) * v, a.y + (b.y - a.y) * v), ink, 1);
                }
            }
        }
    });
}

// 1,000 families of one compiled-in face each, added to the process's font database once.
void add_bench_families() {
    static const bool added = [] {
        namespace fonts = brivane::fonts;
        fonts::FaceList faces;
        for (int i = 0; i < 1000; ++i)
            if (auto f = fonts::make_face(fonts::FontBytes::compiled_in(kit::dejavu_sans()), fonts::FontSource::builtin(),
                                          0, fmt::format("Bench Family {:04}", i), "Regular", {}))
                faces.push_back(std::move(f));
        (void)fonts::FontDb::global().insert_faces(std::move(faces));
        return true;
    }();
    (void)added;
}

void font_list_frame(benchmark::State& state) {
    add_bench_families();
    kit::Context context;
    context.build_fonts_on_cpu();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0f / 60;
    brivane::ui::BrivaneApp app{brivane::engine::Session()};
    kit::FakeTextureStore textures;
    app.textures = &textures;
    const auto frame = [&](bool open) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 60));
        ImGui::Begin("bar");
        if (open) {
            ImGui::PushID("font_family");
            ImGui::OpenPopup("list");
            ImGui::PopID();
        }
        brivane::ui::panels::font_family_picker(app, "Bench Family 0500", 150);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    };
    frame(true);
    for (int i = 0; i < 3; ++i) frame(false);  // the popup measured, the first previews made
    if (textures.count() == 0) {
        kit::memory().clear();
        state.SkipWithError("the family list did not open");
        return;
    }
    for (auto _ : state) frame(false);
    kit::memory().clear();  // the previews go back to their store while it lives
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("ui_frame/headless", headless_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_frame/chrome_document", chrome_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_frame/bare_imgui", bare_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_frame/painter", kit_painter_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_frame/raw_draw_list", raw_draw_list_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_frame/font_list", font_list_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_frame/links_preflight", links_preflight_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_frame/start_screen", start_screen_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_frame/panel/none", panel_frame, std::string())->Unit(benchmark::kMicrosecond);
    for (const auto& row : brivane::ui::menus::PANELS)
        benchmark::RegisterBenchmark(fmt::format("ui_frame/panel/{}", row.id).c_str(), panel_frame, std::string(row.id))
            ->Unit(benchmark::kMicrosecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string a = "ui_frame/headless", b = "ui_frame/bare_imgui";
    if (reporter.times.contains(a) && reporter.times.contains(b))
        std::printf("%-48s %.2fx\n", "headless frame / bare ImGui frame, CPU (aim <= 1.5)",
                    reporter.times[a] / reporter.times[b]);
    const std::string p = "ui_frame/painter", r = "ui_frame/raw_draw_list";
    if (reporter.times.contains(p) && reporter.times.contains(r))
        std::printf("%-48s %.2fx\n", "painter frame / raw ImDrawList frame, CPU (aim <= 2)",
                    reporter.times[p] / reporter.times[r]);
    // The frames held to 4 ms: their ratio to the bare frame, their time and its share of the 4 ms.
    const std::pair<std::string, const char*> held[] = {
        {"ui_frame/chrome_document", "chrome frame / bare ImGui frame, CPU"},
        {"ui_frame/font_list", "font list frame / bare ImGui frame, CPU"},
        {"ui_frame/links_preflight", "links and preflight frame / bare ImGui frame, CPU"},
        {"ui_frame/start_screen", "start screen frame / bare ImGui frame, CPU"},
    };
    for (const auto& [name, line] : held)
        if (reporter.times.contains(name) && reporter.times.contains(b))
            std::printf("%-48s %.2fx (%.3f ms a frame, %.2fx the aim of 4 ms)\n", line,
                        reporter.times[name] / reporter.times[b], reporter.times[name] / 1000,
                        reporter.times[name] / 4000);
    // Every panel over the annotated corpus: its frame's time against the 4 ms.
    std::string over;
    for (const auto& row : brivane::ui::menus::PANELS) {
        const std::string name = fmt::format("ui_frame/panel/{}", row.id);
        if (!reporter.times.contains(name)) continue;
        const double ms = reporter.times[name] / 1000;
        std::printf("%-48s %.3f ms a frame%s\n", fmt::format("{} panel, {} pages", row.title, PANEL_PAGES).c_str(), ms,
                    ms > 4 ? "  (over the aim of 4 ms)" : "");
        if (ms > 4) over += std::string(over.empty() ? "" : ", ") + std::string(row.title);
    }
    if (reporter.times.contains("ui_frame/panel/none"))
        std::printf("%-48s %.3f ms a frame\n", "no panel open", reporter.times["ui_frame/panel/none"] / 1000);
    if (!over.empty()) std::printf("panels over 4 ms a frame: %s\n", over.c_str());
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_ui_frame
