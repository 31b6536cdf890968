// What typing costs in memory where a person types: the program in a window of its own (an Xvfb
// display, Mesa's software OpenGL), every frame drawn with its page images, 3,000 letters (30 in
// the test build) typed one by one through the window's typing road (`ui.text`, as a key press
// reaches the frame loop) at the middle of page 100 of a story threaded through 250 pages (the
// test build: page 6 of 12), with that page in view at 100%. After each letter the client waits
// until the frame loop has taken it. The program's resident size is read from /proc at the 100th
// letter, at the last, and after typing stops (two seconds of idle frames later). range(0): 0,
// Latin (the corpus, a sentence typed over and over); 1, Japanese (Japanese prose, kana typed).
// Target: at most 16 MB from the 100th letter to the 3,000th, and nothing more once typing stops.
// Counters: the growth, the growth a letter, the growth after typing stopped, the canvas's
// partial texture updates, and the processor time the program spent a letter: all its threads,
// and its own (the frame loop, the render worker, the composition pool: the software OpenGL's
// drawing threads apart).
// Beside it, in the same program: what placing a far sheet raises the resident peak by (see
// `SheetPeak`), before anything was typed and after typing.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "corpus_document.h"
#include "doc/document.h"
#include "engine/session.h"
#include "pkg/base64.h"
#include "pkg/zip.h"
#include "port.h"
#include "typing.h"

namespace bench_typing_window {

namespace {

using namespace brivane;
namespace fs = std::filesystem;
using Json = nlohmann::json;

#ifdef BRIVANE_TYPING_FULL
constexpr int LETTERS = 3000, FIRST = 100;
constexpr std::size_t PAGES = 250, PAGE = 99;
constexpr int TYPED_BEFORE_PLACING = 50;
#else
constexpr int LETTERS = 30, FIRST = 10;
constexpr std::size_t PAGES = 12, PAGE = 5;
constexpr int TYPED_BEFORE_PLACING = 5;
#endif

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& err) {
    std::vector<char*> argv, envp;
    std::vector<std::string> a = args, e = env;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// The program in a window on an X display of its own, driven by JSON lines over its control
// server.
class WindowProgram {
public:
    WindowProgram() {
        char tmpl[] = "/tmp/brivane-typing-window-XXXXXX";
        if (const char* made = ::mkdtemp(tmpl)) home_ = made;
        fs::create_directories(home_ / "tmp");
    }
    ~WindowProgram() {
        if (fd_ >= 0) ::close(fd_);
        stop(program_);
        stop(xvfb_);
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    const fs::path& home() const { return home_; }

    // The display, then the program listening; an error text, empty when both started.
    std::string start() {
        int fds[2];
        if (::pipe(fds) != 0) return "no pipe";
        xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1440x900x24", "-nolisten", "tcp"},
                      {"PATH=/usr/bin:/bin"}, home_ / "xvfb.txt");
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (xvfb_ > 0 && ::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return "Xvfb did not start (scripts/install-deps installs it)";
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::uint16_t port = bench::free_port();
            const fs::path err = home_ / "stderr.txt";
            program_ = spawn({QUENDREL_PATH, "--control", std::to_string(port)},
                             {"HOME=" + home_.string(), "TMPDIR=" + (home_ / "tmp").string(), "PATH=/usr/bin:/bin",
                              "DISPLAY=:" + number, "LIBGL_ALWAYS_SOFTWARE=1", "BRIVANE_UI_TEST=1",
                              "ASAN_OPTIONS=detect_leaks=0"},
                             err);
            if (program_ < 0) return "the program did not start";
            for (int wait = 0; wait < 6000; ++wait) {
                const std::string said = slurp(err);
                if (said.find("failed to bind") != std::string::npos) break;
                if (said.find("listening") != std::string::npos && connect(port)) return {};
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            stop(program_);
        }
        return "the program never listened: " + slurp(home_ / "stderr.txt");
    }

    Json call(const std::string& method, const Json& params = Json::object()) {
        const std::string line = Json{{"id", ++id_}, {"method", method}, {"params", params}}.dump() + "\n";
        ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
        std::size_t end;
        while ((end = received_.find('\n')) == std::string::npos) {
            char block[65536];
            const ssize_t n = ::recv(fd_, block, sizeof block, 0);
            if (n <= 0) return Json();
            received_.append(block, static_cast<std::size_t>(n));
        }
        const std::string got = received_.substr(0, end);
        received_.erase(0, end + 1);
        return Json::parse(got, nullptr, false);
    }
    Json command(const std::string& id, const Json& params) {
        return call("command", {{"command", id}, {"params", params}});
    }

    // Until the frame loop has taken every input sent; false after a minute.
    bool drained() {
        for (int i = 0; i < 60000; ++i) {
            const Json r = call("ui.inspect");
            if (!r.is_object() || !r.contains("result")) return false;
            if (r["result"].value("pendingInput", 1) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The program's resident bytes now, from /proc.
    double resident() const {
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen(("/proc/" + std::to_string(program_) + "/statm").c_str(), "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    }

    // The processor seconds the program has spent, from /proc: all of it, and its own (the
    // software OpenGL's drawing threads, "llvmpipe-N", left out). The process's own record counts
    // the threads that have ended too (a thread's time leaves its task's record with it); the
    // drawing threads live as long as the window, so their records are taken from it.
    struct Cpu {
        double all = 0;
        double own = 0;
    };
    Cpu cpu_seconds() const {
        // utime and stime, fields 14 and 15 of a stat record, and whether it is a drawing thread.
        const auto read = [](const fs::path& path, bool& drawing) {
            const std::string stat = slurp(path);
            const std::size_t open = stat.find('('), end = stat.rfind(')');
            drawing = false;
            if (open == std::string::npos || end == std::string::npos || end < open) return 0.0;
            drawing = stat.compare(open + 1, 9, "llvmpipe-") == 0;
            std::istringstream fields(stat.substr(end + 2));
            std::string field;
            double ticks = 0;
            // After the name: the state is field 3; utime and stime are fields 14 and 15.
            for (int k = 3; k <= 15 && fields >> field; ++k)
                if (k == 14 || k == 15) ticks += std::strtod(field.c_str(), nullptr);
            return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
        };
        Cpu out;
        const fs::path process = "/proc/" + std::to_string(program_);
        bool drawing = false;
        out.all = read(process / "stat", drawing);
        double drawn = 0;
        std::error_code ec;
        for (const auto& task : fs::directory_iterator(process / "task", ec)) {
            const double seconds = read(task.path() / "stat", drawing);
            if (drawing) drawn += seconds;
        }
        out.own = out.all - drawn;
        return out;
    }

    // The program's resident peak in bytes (VmHWM), from /proc.
    double resident_peak() const {
        std::ifstream in("/proc/" + std::to_string(program_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) * 1024;
        return 0;
    }
    // Lowers the resident peak to the resident size now; false when the system refused.
    bool reset_peak() const {
        std::ofstream out("/proc/" + std::to_string(program_) + "/clear_refs");
        out << "5";
        out.flush();
        return bool(out);
    }

private:
    bool connect(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
    }

    fs::path home_;
    pid_t xvfb_ = -1, program_ = -1;
    int fd_ = -1;
    int id_ = 0;
    std::string received_;
};

bool ok(const Json& reply) { return reply.is_object() && reply.value("ok", false); }

// Shows the page at 100 % with the Type tool and clicks the canvas's centre, as a person puts
// the caret in the text; false when the view could not be set or there is no canvas.
bool caret_in_view(WindowProgram& program) {
    if (!ok(program.call("ui.set", {{"zoom", 1}})) || !ok(program.call("ui.tool.select", {{"tool", "type"}})))
        return false;
    program.drained();
    const Json ui = program.call("ui.inspect");
    const Json rect = ui.is_object() ? ui["result"]["canvasRect"] : Json();
    if (!rect.is_array() || rect.size() != 4 ||
        !ok(program.call("ui.click", {{"x", (rect[0].get<double>() + rect[2].get<double>()) / 2},
                                      {"y", (rect[1].get<double>() + rect[3].get<double>()) / 2}})))
        return false;
    program.drained();
    return true;
}

void Letters(benchmark::State& state) {
    const bool japanese = state.range(0) == 1;
    const std::string sentence = "and the words of the prophet were written in a book of the law ";
    const std::string kana = "にほんごのぶんしょうをかいています";
    const std::string& letters = japanese ? kana : sentence;
    const std::size_t letter_bytes = japanese ? 3 : 1;
    double at_first = 0, at_last = 0, idle = 0, patches = 0, cpu = 0, cpu_own = 0;
    for (auto _ : state) {
        WindowProgram program;
        if (const std::string failed = program.start(); !failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        // The document, saved where the program opens it.
        const fs::path file = program.home() / "story.qdrl";
        std::uint64_t story = 0;
        {
            engine::Session session;
            session.add_document(
                engine::DocState::new_(bench::make_document(bench::story_paragraphs(japanese, PAGES), PAGES)));
            story = session.active_state()->doc->settings->primaryStory->value;
            if (!session.execute("file.saveAs", {{"path", file.string()}})) {
                state.SkipWithError("the document was not saved");
                return;
            }
        }
        if (!ok(program.command("file.open", {{"path", file.string()}}))) {
            state.SkipWithError("the document did not open");
            return;
        }
        // The page in view at 100%, and the caret put in its text by a click at the canvas's
        // centre with the Type tool, as a person puts it.
        const Json text = program.command("story.get", {{"story", story}});
        const std::size_t before = text.is_object() ? text["result"].value("text", std::string()).size() : 0;
        if (!ok(program.command("view.goToPage", {{"page", PAGE + 1}})) || !caret_in_view(program)) {
            state.SkipWithError("the view was not set");
            return;
        }
        std::size_t k = 0;
        const auto type = [&](int count) {
            for (int i = 0; i < count; ++i) {
                program.call("ui.text", {{"text", letters.substr(k++ * letter_bytes % letters.size(), letter_bytes)}});
                program.drained();
            }
        };
        type(FIRST);
        at_first = program.resident();
        const WindowProgram::Cpu cpu_first = program.cpu_seconds();
        type(LETTERS - FIRST);
        at_last = program.resident();
        const WindowProgram::Cpu cpu_last = program.cpu_seconds();
        cpu = cpu_last.all - cpu_first.all;
        cpu_own = cpu_last.own - cpu_first.own;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        idle = program.resident();
        const Json after = program.call("ui.inspect");
        patches = after.is_object() ? after["result"]["perf"].value("patches", 0.0) : 0;
        const Json typed = program.command("story.get", {{"story", story}});
        const std::size_t now = typed.is_object() ? typed["result"].value("text", std::string()).size() : 0;
        if (now != before + std::size_t(LETTERS) * letter_bytes) {
            state.SkipWithError("the letters did not all reach the story");
            return;
        }
        if (patches < 1) {
            state.SkipWithError("the letters typed were not drawn: the page in view never changed");
            return;
        }
    }
    const char* label = japanese ? "japanese" : "latin";
    const double grown = at_last - at_first, after = idle - at_last;
    state.SetLabel(label);
    state.counters["resident_growth"] = grown;
    state.counters["resident_bytes_per_letter"] = grown / (LETTERS - FIRST);
    state.counters["growth_after_typing"] = after;
    state.counters["patches"] = patches;
    const double typed = LETTERS - FIRST;
    state.counters["cpu_ms_per_letter"] = cpu * 1e3 / typed;
    state.counters["own_cpu_ms_per_letter"] = cpu_own * 1e3 / typed;
    std::printf("typing in the window, %s: letters %d to %d at page %zu of %zu: resident %+.2f MB (%.0f B a letter; "
                "target at most 16 MB), %+.2f MB in the two seconds after typing stopped; %.0f patches; processor "
                "time a letter %.1f ms, %.1f ms of it the program's own threads (the software OpenGL's apart)\n",
                label, FIRST, LETTERS, PAGE + 1, PAGES, grown / 1e6, grown / typed, after / 1e6, patches,
                cpu * 1e3 / typed, cpu_own * 1e3 / typed);
}

BENCHMARK(Letters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A 1 KB sheet of two cells, A1 and `corner` (in row `row`), as a workbook package.
std::string sheet_package(const std::string& corner, const std::string& row) {
    pkg::ZipWriter w(pkg::ZipWriter::Options{pkg::ZipWriter::EPOCH, 9});
    w.add_owned("xl/worksheets/sheet1.xml",
                "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
                "<row r=\"" + row + "\"><c r=\"" + corner + "\"><v>1</v></c></row></sheetData></worksheet>",
                pkg::ZipWriter::Method::Deflate);
    auto bytes = w.finish();
    return bytes ? pkg::base64_encode(*bytes) : std::string();
}

// What placing a far sheet raises the program's resident peak by, from `file.place` through the
// frames that compose and draw the placed table: the sheets of A1 and CV1000 (range(0) 0) and of
// A1 and XFD1048576 (1), placed into a new one-page document, before anything was typed
// (range(1) 0) or after a person typed letters into a story (1), which hands the heap's free
// pages back as typing goes on. Target: at most 64 MB.
void SheetPeak(benchmark::State& state) {
    const bool corner = state.range(0) == 1;
    const bool typed_first = state.range(1) == 1;
    const std::string package = corner ? sheet_package("XFD1048576", "1048576") : sheet_package("CV1000", "1000");
    double raised = 0;
    for (auto _ : state) {
        WindowProgram program;
        if (const std::string failed = program.start(); !failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        if (typed_first) {
            // Letters typed into a short story at the caret a click with the Type tool puts.
            const fs::path file = program.home() / "story.qdrl";
            {
                engine::Session session;
                session.add_document(
                    engine::DocState::new_(bench::make_document(bench::story_paragraphs(false, 12), 12)));
                if (!session.execute("file.saveAs", {{"path", file.string()}})) {
                    state.SkipWithError("the document was not saved");
                    return;
                }
            }
            if (!ok(program.command("file.open", {{"path", file.string()}})) ||
                !ok(program.command("view.goToPage", {{"page", 6}})) || !caret_in_view(program)) {
                state.SkipWithError("the story was not opened");
                return;
            }
            for (int i = 0; i < TYPED_BEFORE_PLACING; ++i) {
                program.call("ui.text", {{"text", "e"}});
                program.drained();
            }
            if (!ok(program.call("ui.tool.select", {{"tool", "selection"}}))) {
                state.SkipWithError("the selection tool was not chosen");
                return;
            }
        }
        if (!ok(program.command("file.new", {{"pages", 1}}))) {
            state.SkipWithError("no new document");
            return;
        }
        program.drained();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!program.reset_peak()) {
            state.SkipWithError("the resident peak could not be reset (/proc/PID/clear_refs)");
            return;
        }
        const double before = program.resident();
        if (!ok(program.command("file.place", {{"name", "far.xlsx"}, {"base64", package}}))) {
            state.SkipWithError("the sheet was not placed");
            return;
        }
        program.drained();
        // The frames that compose the placed table and draw its page.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        program.drained();
        raised = program.resident_peak() - before;
    }
    const char* label = corner ? (typed_first ? "A1+XFD1048576, after typing" : "A1+XFD1048576")
                               : (typed_first ? "A1+CV1000, after typing" : "A1+CV1000");
    state.SetLabel(label);
    state.counters["peak_raised"] = raised;
    std::printf("placing the sheet of %s in the window: resident peak %+.1f MB (target at most 64 MB)\n", label,
                raised / 1e6);
}

#ifdef BRIVANE_TYPING_FULL
BENCHMARK(SheetPeak)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
#else
// The test build proves the measure works on the far corner after typing, the whole road.
BENCHMARK(SheetPeak)->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_typing_window
