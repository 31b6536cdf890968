// The main road by automation: a loopback client asks the control server (and the headless loop
// over a session in this process) to place the corpus as plain text into a text frame with
// autoflow, in the Body style, and to export the result as PDF to a file. Peer: plain pdfTeX
// setting the same paragraphs into a PDF in the same run. Targets, from a cold start: place +
// compose + export in at most 0.5x pdfTeX's wall time, on at most 1.5x its processor time (the
// program's, from its start to the PDF written), with a peak resident size of at most 120 MiB;
// warm, at most 0.6x pdfTeX's wall time.
//
// The warm case, in this process. Untimed each iteration: a new 396 x 612 pt document with 36 pt margins, the Body style, a text
// frame on the margin box, the shaping and hyphenation caches emptied. Timed: `file.place` and
// `file.exportPdf`, each one request. Printed apart: the ratio, the split between placing and
// exporting, both page counts and file sizes, and what the atomic write's flush to disk costs
// over a plain write of the same bytes, and how placing splits: autoflow's passes, the story
// compositions in full and resumed with their times, the paragraphs prepared (and those prepared
// ahead for nothing), and any composition the export made. The
// peak heap (a counting allocator) of placing, and of placing and exporting, above what the heap
// held before, next to pdfTeX's peak resident size: counted in one more placing and export of
// their own, untimed, since counting slows every allocation of every thread.
//
// The cold case, as a user meets it: each iteration starts the program afresh (headless, with its
// control server, nothing shared with this process), makes the same document untimed, and times
// its first `file.place` and `file.exportPdf`; pdfTeX runs in the same iteration. Printed apart:
// the processor time both took (all the program's threads; steadier than wall time on a busy
// machine, but not what the user waits for), the program's both for the requests alone and from
// its start to the PDF written, and the program's peak resident size after placing and
// exporting, next to pdfTeX's, and its resident size with the document made, before placing; and
// a line of each figure next to its target.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "compose/hyphen/points.h"
#include "compose/pool.h"
#include "compose/shape.h"
#include "compose/story.h"
#include "engine/cmd/export.h"
#include "engine/cmd/place_text.h"
#include "heap_counter.h"
#include "loopback.h"
#include "port.h"
#include "startup.h"
#include "tex_peer.h"
#include "textimport/import.h"
#include "ui/app.h"

extern char** environ;

namespace bench_main_road {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One command at a time through the server.
class Client {
public:
    explicit Client(uint16_t port) : line_(port) {}

    nlohmann::json command(const std::string& id, const nlohmann::json& params) {
        const nlohmann::json request = {
            {"id", ++n_}, {"method", "command"}, {"params", {{"command", id}, {"params", params}}}};
        return nlohmann::json::parse(line_.round_trip(request.dump() + "\n"), nullptr, false);
    }

private:
    brivane::bench::LineClient line_;
    int n_ = 0;
};

// The program in this process, started as the program starts itself: the allocator set up and
// what every document needs prepared.
uint16_t control_server() {
    quendrel::keep_heap();
    brivane::compose::prepare_process();
    return brivane::bench::serve_in_process(std::make_unique<brivane::ui::BrivaneApp>(brivane::engine::Session()));
}

const nlohmann::json BODY = nlohmann::json::parse(R"({"name": "Body",
    "para": {"align": "leftJustified", "firstLineIndent": 10, "hyphWeight": 0},
    "chars": {"fontFamily": "Source Serif 4", "fontStyle": "Regular", "size": 10}})");

std::string failure(const nlohmann::json& reply) {
    if (reply.is_discarded()) return "unreadable reply";
    if (reply.value("ok", false)) return {};
    return reply.contains("error") ? reply["error"].dump() : reply.dump();
}

// The document, the style and the frame; a failure's text, or empty.
std::string make_document(Client& client) {
    const nlohmann::json steps[][2] = {
        {"file.new", nlohmann::json::parse(R"({"width": 396, "height": 612, "pages": 1, "facingPages": false,
            "margins": {"top": 36, "bottom": 36, "inside": 36, "outside": 36}})")},
        {"style.paragraph.create", BODY},
        {"frame.create", nlohmann::json::parse(R"({"rect": [36, 36, 360, 576], "content": "text", "caret": false})")},
    };
    for (const auto& step : steps)
        if (auto e = failure(client.command(step[0].get<std::string>(), step[1])); !e.empty()) return e;
    return {};
}

// The document, the style and the frame, each iteration anew, with the shaping and hyphenation
// caches emptied; a failure's text, or empty.
std::string set_up(Client& client) {
    if (auto e = make_document(client); !e.empty()) return e;
    brivane::compose::shape::WORD_CACHE.clear();
    brivane::compose::clear_hyphenation_memo();
    return {};
}

// The corpus file to place: the whole corpus, or in the test build its first 40 paragraphs.
std::string corpus_path() {
#ifdef BRIVANE_TEX_PEER
    return BRIVANE_BENCH_CORPUS;
#else
    const auto part = std::filesystem::temp_directory_path() / "brivane-main-road-part.txt";
    std::ifstream in(BRIVANE_BENCH_CORPUS);
    std::ofstream out(part);
    std::string line;
    for (int i = 0; i < 40 && std::getline(in, line); ++i) out << line << '\n';
    return part.string();
#endif
}

void BM_MainRoad(benchmark::State& state) {
    static const uint16_t port = control_server();
    static const std::string corpus = corpus_path();
    Client client(port);
    const std::string out = (std::filesystem::temp_directory_path() / "brivane-main-road.pdf").string();
    const nlohmann::json place = {{"path", corpus}, {"autoflow", true}, {"styleMap", {{"[Basic Paragraph]", "Body"}}}};
#ifdef BRIVANE_TEX_PEER
    const brivane::bench::TexPeer tex;
    if (!tex.prepare()) return state.SkipWithError("cannot write the TeX file");
    double tex_s = 0;
#endif
    double place_s = 0, export_s = 0;
    long long place_heap = 0, road_heap = 0;
    nlohmann::json placed, exported;
    // The composition counters, as differences over the timed requests.
    struct Counts {
        std::uint64_t passes, full, resumed, full_ns, resumed_ns, prepared, prepared_unused;
        static Counts now() {
            using brivane::compose::TRACED_STATS;
            return {brivane::engine::cmd::place_text::AUTOFLOW_PASSES.load(), TRACED_STATS.full.load(),
                    TRACED_STATS.resumed.load(), TRACED_STATS.full_ns.load(), TRACED_STATS.resumed_ns.load(),
                    TRACED_STATS.prepared.load(), TRACED_STATS.prepared_unused.load()};
        }
    };
    Counts in_place{}, in_export{};
    const auto add = [](Counts& sum, const Counts& a, const Counts& b) {
        sum.passes += b.passes - a.passes;
        sum.full += b.full - a.full;
        sum.resumed += b.resumed - a.resumed;
        sum.full_ns += b.full_ns - a.full_ns;
        sum.resumed_ns += b.resumed_ns - a.resumed_ns;
        sum.prepared += b.prepared - a.prepared;
        sum.prepared_unused += b.prepared_unused - a.prepared_unused;
    };
    COUNTING.store(false);
    for (auto _ : state) {
        state.PauseTiming();
        if (auto e = set_up(client); !e.empty()) return state.SkipWithError(e.c_str());
        state.ResumeTiming();
        const Counts c0 = Counts::now();
        auto t0 = Clock::now();
        placed = client.command("file.place", place);
        place_s += seconds_since(t0);
        const Counts c1 = Counts::now();
        add(in_place, c0, c1);
        if (auto e = failure(placed); !e.empty()) return state.SkipWithError(e.c_str());
        t0 = Clock::now();
        exported = client.command("file.exportPdf", {{"path", out}});
        export_s += seconds_since(t0);
        add(in_export, c1, Counts::now());
        if (auto e = failure(exported); !e.empty()) return state.SkipWithError(e.c_str());
#ifdef BRIVANE_TEX_PEER
        state.PauseTiming();
        const auto t1 = Clock::now();
        if (!tex.run()) return state.SkipWithError("pdftex failed");
        tex_s += seconds_since(t1);
        state.ResumeTiming();
#endif
    }
    // The peak heap in one more placing and export, untimed and counted.
    {
        if (auto e = set_up(client); !e.empty()) return state.SkipWithError(e.c_str());
        COUNTING.store(true);
        const long long base = HEAP.load();
        PEAK.store(base);
        const bool placed_again = client.command("file.place", place).value("ok", false);
        place_heap = PEAK.load() - base;
        const bool exported_again = client.command("file.exportPdf", {{"path", out}}).value("ok", false);
        road_heap = PEAK.load() - base;
        if (!placed_again || !exported_again) return state.SkipWithError("the counted placing failed");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["place_s"] = place_s / n;
    state.counters["export_s"] = export_s / n;
    state.counters["passes"] = static_cast<double>(in_place.passes) / n;
    state.counters["full"] = static_cast<double>(in_place.full) / n;
    state.counters["full_s"] = static_cast<double>(in_place.full_ns) * 1e-9 / n;
    state.counters["resumed"] = static_cast<double>(in_place.resumed) / n;
    state.counters["resumed_s"] = static_cast<double>(in_place.resumed_ns) * 1e-9 / n;
    state.counters["prepared"] = static_cast<double>(in_place.prepared) / n;
    state.counters["prepared_unused"] = static_cast<double>(in_place.prepared_unused) / n;
    state.counters["export_composed"] = static_cast<double>(in_export.full + in_export.resumed) / n;
    state.counters["pages"] = exported["result"].value("pages", 0);
    state.counters["overset"] = placed["result"].value("overset", true) ? 1 : 0;
    state.counters["file_kib"] = exported["result"].value("bytes", 0) / 1024.0;
    constexpr double MIB = 1024.0 * 1024.0;
    state.counters["place_heap_mib"] = static_cast<double>(place_heap) / MIB;
    state.counters["road_heap_mib"] = static_cast<double>(road_heap) / MIB;

    // The import alone, part of what `file.place` does, and of the same text with CR LF line ends.
    {
        std::ifstream text(corpus, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(text), {}};
        auto t0 = Clock::now();
        const auto imported = brivane::textimport::import("corpus.txt", bytes);
        state.counters["import_s"] = seconds_since(t0);
        benchmark::DoNotOptimize(imported);
        std::string crlf;
        crlf.reserve(bytes.size() + bytes.size() / 32);
        for (char c : bytes) {
            if (c == '\n') crlf.push_back('\r');
            crlf.push_back(c);
        }
        t0 = Clock::now();
        const auto imported_crlf = brivane::textimport::import("corpus.txt", crlf);
        state.counters["import_crlf_s"] = seconds_since(t0);
        benchmark::DoNotOptimize(imported_crlf);
    }

    // The atomic write against a plain one of the same bytes: what the flush to disk costs.
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto t0 = Clock::now();
    (void)brivane::engine::cmd::export_::write_file(out, bytes);
    const double atomic_s = seconds_since(t0);
    t0 = Clock::now();
    std::ofstream(out + ".plain", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const double plain_s = seconds_since(t0);
    std::filesystem::remove(out + ".plain");
    state.counters["write_fsync_ms"] = (atomic_s - plain_s) * 1e3;
#ifdef BRIVANE_TEX_PEER
    state.counters["pdftex_s"] = tex_s / n;
    state.counters["ratio"] = (place_s + export_s) / tex_s;
    state.counters["pdftex_kib"] = tex.pdf_bytes() / 1024.0;
    state.counters["pdftex_rss_mib"] = tex.rss_mib();
    state.counters["heap_ratio"] = tex.rss_mib() > 0 ? static_cast<double>(place_heap) / MIB / tex.rss_mib() : 0.0;
    std::printf("pdfTeX pages: ");
    std::fflush(stdout);
    std::system(("pdfinfo '" + tex.dir + "/bible.pdf' | grep Pages").c_str());
#endif
    std::filesystem::remove(out);
}
// The program started afresh, headless, with its control server on a loopback port: its own
// home and temporary folders, no settings read or written. Ends it (and removes its folders) when
// dropped.
class FreshProgram {
public:
    FreshProgram() {
        char tmpl[] = "/tmp/brivane-main-road-cold-XXXXXX";
        if (const char* made = ::mkdtemp(tmpl)) home_ = made;
        std::filesystem::create_directories(home_ / "tmp");
    }
    ~FreshProgram() {
        stop(SIGKILL);
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
    FreshProgram(const FreshProgram&) = delete;
    FreshProgram& operator=(const FreshProgram&) = delete;

    // Starts the program and waits until it listens; the port, or 0 when it never did.
    uint16_t start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const uint16_t port = brivane::bench::free_port();
            const std::string err = (home_ / "stderr.txt").string();
            std::vector<std::string> args = {program_path(), "--control", std::to_string(port)};
            std::vector<std::string> env = {"HOME=" + home_.string(), "TMPDIR=" + (home_ / "tmp").string(),
                                            "PATH=/usr/bin:/bin", "BRIVANE_HEADLESS=1", "BRIVANE_NO_PREFS=1",
                                            "ASAN_OPTIONS=detect_leaks=0"};
            std::vector<char*> argv, envp;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int spawned = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
            posix_spawn_file_actions_destroy(&actions);
            if (spawned != 0) return 0;
            for (int wait = 0; wait < 2000; ++wait) {
                const std::string said = slurp(err);
                if (said.find("failed to bind") != std::string::npos) break;
                if (said.find("listening") != std::string::npos) return port;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            stop(SIGKILL);
        }
        return 0;
    }

    // The processor time the program has used so far, user and system, in seconds (0 when unknown):
    // steadier than wall time on a busy machine. The processes it started and waited for (the font
    // subsetter) are its work too.
    double cpu_s() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text{std::istreambuf_iterator<char>(stat), {}};
        const auto close = text.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 17 && fields >> field; ++i)
            if (i >= 14) ticks += std::atof(field.c_str());
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // The program's peak resident size so far, and its resident size now, in MiB (0 when unknown).
    double peak_rss_mib() const { return status_mib("VmHWM:"); }
    double rss_mib() const { return status_mib("VmRSS:"); }

    void stop(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    double status_mib(std::string_view field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with(field)) return std::atof(line.c_str() + field.size()) / 1024.0;
        return 0;
    }
    // The program built with this bench, or the one BRIVANE_MAIN_ROAD_PROGRAM names (to set two
    // builds side by side).
    static std::string program_path() {
        const char* other = std::getenv("BRIVANE_MAIN_ROAD_PROGRAM");
        return other && *other ? other : QUENDREL_PATH;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path home_;
    pid_t pid_ = -1;
};

void BM_MainRoadCold(benchmark::State& state) {
    static const std::string corpus = corpus_path();
    const nlohmann::json place = {{"path", corpus}, {"autoflow", true}, {"styleMap", {{"[Basic Paragraph]", "Body"}}}};
#ifdef BRIVANE_TEX_PEER
    const brivane::bench::TexPeer tex;
    if (!tex.prepare()) return state.SkipWithError("cannot write the TeX file");
    double tex_s = 0, tex_cpu_s = 0;
    const auto children_cpu_s = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
#endif
    double place_s = 0, export_s = 0, rss = 0, start_rss = 0, cpu_s = 0, whole_cpu_s = 0;
    nlohmann::json exported;
    for (auto _ : state) {
        state.PauseTiming();
        FreshProgram program;
        const uint16_t port = program.start();
        if (port == 0) return state.SkipWithError("the program did not start");
        Client client(port);
        const std::string out = (std::filesystem::temp_directory_path() / "brivane-main-road-cold.pdf").string();
        if (auto e = make_document(client); !e.empty()) return state.SkipWithError(e.c_str());
        const double cpu0 = program.cpu_s();
        start_rss = std::max(start_rss, program.rss_mib());
        state.ResumeTiming();
        auto t0 = Clock::now();
        const nlohmann::json placed = client.command("file.place", place);
        place_s += seconds_since(t0);
        if (auto e = failure(placed); !e.empty()) return state.SkipWithError(e.c_str());
        t0 = Clock::now();
        exported = client.command("file.exportPdf", {{"path", out}});
        export_s += seconds_since(t0);
        if (auto e = failure(exported); !e.empty()) return state.SkipWithError(e.c_str());
        state.PauseTiming();
        const double cpu1 = program.cpu_s();
        cpu_s += cpu1 - cpu0;
        whole_cpu_s += cpu1;
        rss = std::max(rss, program.peak_rss_mib());
        (void)client.command("app.quit", nlohmann::json::object());
        program.stop(SIGTERM);
        std::filesystem::remove(out);
#ifdef BRIVANE_TEX_PEER
        const auto t1 = Clock::now();
        const double c1 = children_cpu_s();
        if (!tex.run()) return state.SkipWithError("pdftex failed");
        tex_s += seconds_since(t1);
        tex_cpu_s += children_cpu_s() - c1;
#endif
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["place_s"] = place_s / n;
    state.counters["export_s"] = export_s / n;
    state.counters["pages"] = exported["result"].value("pages", 0);
    state.counters["peak_rss_mib"] = rss;
    state.counters["start_rss_mib"] = start_rss;
    state.counters["cpu_s"] = cpu_s / n;
    state.counters["whole_cpu_s"] = whole_cpu_s / n;
#ifdef BRIVANE_TEX_PEER
    state.counters["pdftex_cpu_s"] = tex_cpu_s / n;
    state.counters["pdftex_s"] = tex_s / n;
    state.counters["ratio"] = (place_s + export_s) / tex_s;
    state.counters["cpu_ratio"] = tex_cpu_s > 0 ? whole_cpu_s / tex_cpu_s : 0.0;
    state.counters["pdftex_rss_mib"] = tex.rss_mib();
    state.counters["rss_ratio"] = tex.rss_mib() > 0 ? rss / tex.rss_mib() : 0.0;
    std::printf("main road from a cold start: processor time %.3f s from the program's start to the PDF written "
                "(%.3f s for the two requests), %.2fx pdfTeX's %.3f s (target at most 1.5x); wall time %.3f s, "
                "%.2fx pdfTeX's %.3f s (target at most 0.5x); peak resident size %.1f MiB (target at most 120 MiB), "
                "%.1f MiB with the document made\n",
                whole_cpu_s / n, cpu_s / n, tex_cpu_s > 0 ? whole_cpu_s / tex_cpu_s : 0.0, tex_cpu_s / n,
                (place_s + export_s) / n, (place_s + export_s) / tex_s, tex_s / n, rss, start_rss);
#endif
}

#ifdef BRIVANE_TEX_PEER
BENCHMARK(BM_MainRoadCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MainRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
#else
BENCHMARK(BM_MainRoadCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MainRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    brivane::bench::stop_served();
    return 0;
}

}  // namespace bench_main_road
