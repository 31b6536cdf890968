// `file.print` and `file.printers`: the spooler's own clients run by argument list, in the C
// locale (their answers are read as text), each given at most a minute.

#include "engine/cmd/print.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "engine/cmd/export.h"
#include "engine/cmd/lengths.h"
#include "engine/session.h"
#include "engine/spawn.h"
#include "json/utf8.h"
#include "pdf/export.h"

namespace brivane::engine::cmd::print {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view PRINT = "file.print";
// The limit for one client run. The timeout message in `print` spells out 60 seconds in its text,
// so the two have to change together.
constexpr std::chrono::seconds NO_ANSWER{60};

spawn::Options spool_options() {
    spawn::Options o;
    // `default_printer` looks for the English words "no system default", which a translated answer
    // would not contain.
    o.env = {"LC_ALL=C"};
    o.timeout = NO_ANSWER;
    return o;
}

SystemText system_error(int err) { return {std::strerror(err)}; }

// This process's private folder for print files ($TMPDIR/brivane-print-XXXXXX, mode 0700),
// made on first use; what went wrong when it cannot be made.
std::expected<fs::path, Said> print_folder() {
    // The lock lets two threads asking at once share one folder. Only success is remembered: after
    // a failure `made` stays empty and the next call tries again.
    static std::mutex lock;
    static std::optional<fs::path> made;
    const std::lock_guard guard(lock);
    if (made) return *made;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string name = (base / "brivane-print-XXXXXX").string();
    // `mkdtemp` writes the chosen letters over the XXXXXX in place, so `name` must be a writable
    // string and holds the real path afterwards.
    if (!::mkdtemp(name.data())) return std::unexpected(file_failure(name, errno));
    made = fs::path(name);
    return *made;
}

// Writes the file anew, refusing to follow a link planted at its name; readable by its owner only.
std::expected<void, int> write_private(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(errno);
    std::size_t done = 0;
    // `write` may take fewer bytes than offered, so the loop goes on from `done`; a call
    // interrupted by a signal is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept before `close`, which may set `errno` itself.
            const int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at `close`, so its result counts as part of the
    // writing.
    if (::close(fd) != 0) return std::unexpected(errno);
    return {};
}

// `copies`: a non-negative integer, 0 counting as 1 and anything above 999 as 999; 1 otherwise.
std::uint64_t copies_of(const json::Value& params) {
    const json::Value* v = member(params, "copies");
    std::uint64_t n = 1;
    // A count stored as unsigned is read directly, one stored as signed only when it is not
    // negative. So 5000 gives 999, while -3, 2.5 and "4" all leave the 1.
    if (v && v->is_number_unsigned()) n = v->get<std::uint64_t>();
    else if (v && v->is_number_integer() && v->get<std::int64_t>() >= 0) n = static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::clamp<std::uint64_t>(n, 1, 999);
}

// Arguments reach a program as C strings, so a NUL inside one would cut off the rest of it.
std::string without_nul(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != '\0') out += c;
    return out;
}

std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    // An entry of `spreads` can be null and then adds no pages.
    for (const auto& spread : d.spreads)
        if (spread) n += spread->pages.size();
    return n;
}

}  // namespace

std::string file_name(std::uint64_t pid, std::string_view title) {
    const std::string head = fmt::format("brivane-print-{}-", pid);
    constexpr std::string_view TAIL = ".pdf";
    std::string middle;
    for (const char c : title) {
        if (c == '\0') continue;
        // Going byte by byte is enough: in UTF-8 neither separator's byte occurs inside a longer
        // character.
        middle += c == '/' || c == '\\' ? '_' : c;
    }
    // The comparison comes first because the subtraction is unsigned and would wrap around. With
    // pid 4321 the head is 19 bytes and the tail 4, so a NAME_MAX of 255 leaves 232 for the title.
    const std::size_t room = NAME_MAX > head.size() + TAIL.size() ? NAME_MAX - head.size() - TAIL.size() : 0;
    if (middle.size() > room) {
        // `middle[cut]` is the first byte to be dropped. With room for 232 and a three-byte
        // character starting at 231, byte 232 is a continuation byte, so the cut moves back to 231
        // and the whole character goes.
        std::size_t cut = room;
        // Back to the first byte of the character the limit falls in.
        while (cut > 0 && (static_cast<unsigned char>(middle[cut]) & 0xC0) == 0x80) --cut;
        middle.resize(cut);
    }
    return head + middle + std::string(TAIL);
}

std::string printers(std::string_view argument) {
    auto ran = spawn::run({"lpstat", std::string(argument)}, spool_options());
    if (!ran || ran->timed_out) return {};
    return json::utf8::repair_subparts(ran->out);
}

std::vector<std::string> printer_names(std::string_view lpstat_e) {
    std::vector<std::string> names;
    while (!lpstat_e.empty()) {
        const std::size_t eol = lpstat_e.find('\n');
        // Without a final newline `eol` is npos and `substr` takes the whole rest; the loop then
        // ends below.
        const std::string_view line = json::utf8::trim(lpstat_e.substr(0, eol));
        if (!line.empty()) names.emplace_back(line);
        if (eol == std::string_view::npos) break;
        lpstat_e.remove_prefix(eol + 1);
    }
    return names;
}

std::optional<std::string> default_printer(std::string_view lpstat_d) {
    // "system default destination: office" gives "office". "no system default destination" has no
    // colon, so the whole text is kept and the phrase test below turns it into none.
    const std::size_t colon = lpstat_d.rfind(':');
    const std::string_view name =
        json::utf8::trim(colon == std::string_view::npos ? lpstat_d : lpstat_d.substr(colon + 1));
    if (name.empty() || name.find("no system default") != std::string_view::npos) return std::nullopt;
    return std::string(name);
}

// Runs `lpstat` twice, each with its own time limit. A spooler that gives no answer is not an
// error here: the list is empty and the default null.
EngineResult<json::Value> list(Session&, const json::Value&) {
    json::Value out = json::Value::object();
    out["printers"] = printer_names(printers("-e"));
    const auto fallback = default_printer(printers("-d"));
    out["default"] = fallback ? json::Value(*fallback) : json::Value();
    return out;
}

// Makes the PDF in memory, builds the `lp` command and the answer, and only then writes the file
// and runs `lp`. The answer is returned only if the spooler accepted the job.
EngineResult<json::Value> print(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const DocPtr snapshot = state->doc;
    const std::uint64_t count = page_count(*snapshot);
    auto settings = export_::options(params, count);
    // The pages and options are the print's own parameters: a refusal of them names this command.
    if (!settings && settings.error().kind() == EngineError::Kind::BadParams)
        return std::unexpected(bad(PRINT, settings.error().detail()));
    // Refusals of another kind pass on unchanged.
    if (!settings) return std::unexpected(settings.error());
    const std::uint64_t copies = copies_of(params);
    const std::optional<std::string> printer = str_param(params, "printer");
    const bool dry_run = bool_or(params, "dryRun", false);

    // Declared out here so that a cache `session_cache` may put in it lives as long as the
    // reference `cache`.
    std::unique_ptr<compose::Cache> own;
    const compose::Cache& cache = export_::session_cache(session, own);
    const export_::Prepared drawn = export_::prepare_pages(snapshot, cache, *settings);
    auto report = pdf::export_pdf_with_report(drawn.doc, cache, *settings);
    if (!report) return std::unexpected(EngineError::doc(report.error().message()));

    auto folder = print_folder();
    if (!folder) return std::unexpected(EngineError::doc(folder.error()));
    const fs::path path = *folder / file_name(static_cast<std::uint64_t>(::getpid()), snapshot->title);
    const std::string title = without_nul(snapshot->title);
    std::vector<std::string> argv{"lp"};
    if (printer) argv.insert(argv.end(), {"-d", without_nul(*printer)});
    if (copies >= 2) argv.insert(argv.end(), {"-n", std::to_string(copies)});
    // The "--" ends the options, so the path after it can only be read as a file.
    argv.insert(argv.end(), {"-t", title, "--", path.string()});
    std::vector<std::string> shown = argv;
    // Only the copy for the answer is repaired, since JSON text must be valid UTF-8; `argv` keeps
    // the exact bytes that name the file.
    shown.back() = json::utf8::repair_subparts(shown.back());

    json::Value out = json::Value::object();
    out["printer"] = printer ? json::Value(*printer) : json::Value();
    out["copies"] = copies;
    out["pages"] = settings->pages ? settings->pages->size() : count;
    out["command"] = shown;
    out["bytes"] = report->bytes.size();
    put_warning(out, clamp_warning("copies", params, 1.0, 999.0));
    // By now the PDF is rendered and the folder made, because the answer gives the size and the
    // full command.
    if (dry_run) return out;

    if (auto written = write_private(path, report->bytes); !written)
        return std::unexpected(
            EngineError::doc(file_failure(json::utf8::repair_subparts(path.string()), written.error())));
    auto ran = spawn::run(argv, spool_options());
    if (!ran) return std::unexpected(bad(PRINT, said("lp: {}", system_error(ran.error()))));
    if (ran->timed_out) return std::unexpected(bad(PRINT, "lp: no answer after 60 seconds"));
    // A refusal by `lp` is passed on in its own words, taken from its standard error.
    if (ran->status != 0) return std::unexpected(bad(PRINT, std::string(json::utf8::trim(json::utf8::repair_subparts(ran->err)))));
    return out;
}

}  // namespace brivane::engine::cmd::print
