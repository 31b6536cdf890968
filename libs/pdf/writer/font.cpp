#include "pdf/writer/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <chrono>
#include <csignal>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <fmt/format.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "json/utf8.h"
#include "pdf/writer/document.h"
#include "pdf/writer/subset_core.h"
#include "pdf/writer/syntax.h"


namespace brivane::pdf::writer {

namespace {

struct BlobDeleter {
    void operator()(hb_blob_t* b) const noexcept { hb_blob_destroy(b); }
};
struct FaceDeleter {
    void operator()(hb_face_t* f) const noexcept { hb_face_destroy(f); }
};
struct FontDeleter {
    void operator()(hb_font_t* f) const noexcept { hb_font_destroy(f); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, BlobDeleter>;
using FacePtr = std::unique_ptr<hb_face_t, FaceDeleter>;
using FontPtr = std::unique_ptr<hb_font_t, FontDeleter>;

bool has_table(hb_face_t* face, hb_tag_t tag) {
    BlobPtr t(hb_face_reference_table(face, tag));
    return hb_blob_get_length(t.get()) > 0;
}

// The table's bytes; empty when the face has none. The blob keeps them alive.
struct Table {
    BlobPtr blob;
    std::span<const std::uint8_t> bytes;
    Table(hb_face_t* face, hb_tag_t tag) : blob(hb_face_reference_table(face, tag)) {
        unsigned n = 0;
        const char* d = hb_blob_get_data(blob.get(), &n);
        if (d) bytes = {reinterpret_cast<const std::uint8_t*>(d), n};
    }
    bool has(std::size_t at, std::size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
    std::int32_t i16(std::size_t at) const {
        return has(at, 2) ? static_cast<std::int16_t>((bytes[at] << 8) | bytes[at + 1]) : 0;
    }
    std::uint32_t u16(std::size_t at) const { return has(at, 2) ? (bytes[at] << 8) | bytes[at + 1] : 0; }
    std::int32_t i32(std::size_t at) const {
        if (!has(at, 4)) return 0;
        return static_cast<std::int32_t>((std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
                                         (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3]);
    }
};

FacePtr open_face(const FontProgram& p) {
    BlobPtr blob(hb_blob_create(reinterpret_cast<const char*>(p.bytes.data()),
                                static_cast<unsigned>(std::min<std::size_t>(p.bytes.size(), UINT32_MAX)),
                                HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    return FacePtr(hb_face_create(blob.get(), p.index));
}

// The font file as a PostScript name allows: printable ASCII without delimiters, at most 56 bytes
// (a tag and "+" in front stay well inside PDF's limit on names).
std::string clean_name(std::string_view raw) {
    std::string out;
    for (unsigned char c : raw) {
        if (c <= 0x20 || c >= 0x7F || is_delimiter(c) || c == '#') continue;
        out.push_back(static_cast<char>(c));
        if (out.size() == 56) break;
    }
    return out.empty() ? std::string("Font") : out;
}

std::string postscript_name(hb_face_t* face, const FontProgram& p) {
    char buf[128];
    unsigned len = sizeof buf;
    const unsigned n = hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, buf);
    std::string name = n ? std::string(buf, std::min(len, n)) : std::string();
    if (name.empty()) {
        len = sizeof buf;
        const unsigned m = hb_ot_name_get_utf8(face, HB_OT_NAME_ID_FULL_NAME, HB_LANGUAGE_INVALID, &len, buf);
        if (m) name.assign(buf, std::min(len, m));
    }
    for (const auto& [tag, value] : p.variations) {
        char t[5];
        hb_tag_to_string(tag, t);
        t[4] = 0;
        name += fmt::format("_{}{}", t, value);
    }
    return clean_name(name);
}

// The size of the CFF INDEX at `at` and the bounds of its first item; none when damaged.
struct CffIndex {
    std::size_t end = 0;
    std::size_t first = 0, first_end = 0;
};
std::optional<CffIndex> cff_index(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 2 > b.size()) return std::nullopt;
    const std::size_t count = (b[at] << 8) | b[at + 1];
    if (count == 0) return CffIndex{at + 2, at + 2, at + 2};
    if (at + 3 > b.size()) return std::nullopt;
    const std::size_t off_size = b[at + 2];
    if (off_size < 1 || off_size > 4) return std::nullopt;
    const std::size_t offsets = at + 3;
    if (offsets + (count + 1) * off_size > b.size()) return std::nullopt;
    auto offset = [&](std::size_t i) {
        std::size_t v = 0;
        for (std::size_t k = 0; k < off_size; ++k) v = (v << 8) | b[offsets + i * off_size + k];
        return v;
    };
    const std::size_t data = offsets + (count + 1) * off_size - 1;  // offsets count from 1
    const std::size_t first = data + offset(0), first_end = data + offset(1), end = data + offset(count);
    if (first > first_end || first_end > end || end > b.size()) return std::nullopt;
    return CffIndex{end, first, first_end};
}

// Whether a CFF table is CID-keyed (its Top DICT has the ROS operator). Such fonts select glyphs
// by CID through their charset, not by glyph number; damaged data counts as CID-keyed, so that
// it is refused rather than drawn with the wrong glyphs.
bool cid_keyed(std::span<const std::uint8_t> cff) {
    if (cff.size() < 4) return true;
    const auto names = cff_index(cff, cff[2]);
    if (!names) return true;
    const auto top = cff_index(cff, names->end);
    if (!top) return true;
    for (std::size_t i = top->first; i < top->first_end;) {
        const std::uint8_t b0 = cff[i];
        if (b0 == 12) {
            if (i + 1 >= top->first_end) return true;
            if (cff[i + 1] == 30) return true;  // ROS
            i += 2;
        } else if (b0 <= 21) {
            ++i;
        } else if (b0 == 28) {
            i += 3;
        } else if (b0 == 29) {
            i += 5;
        } else if (b0 == 30) {  // a real: nibbles up to an 0xF one
            ++i;
            while (i < top->first_end && (cff[i] & 0x0F) != 0x0F && (cff[i] >> 4) != 0x0F) ++i;
            ++i;
        } else if (b0 >= 247 && b0 <= 254) {
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

// Why a face cannot be embedded, or nothing.
std::optional<std::string> refusal(const FontProgram& p, hb_face_t* face) {
    const auto b = p.bytes;
    if ((b.size() >= 2 && b[0] == 0x80 && b[1] == 0x01) || (b.size() >= 2 && b[0] == '%' && b[1] == '!'))
        return "Type 1 fonts are not embedded";
    const bool collection = b.size() >= 4 && b[0] == 't' && b[1] == 't' && b[2] == 'c' && b[3] == 'f';
    if (hb_face_get_glyph_count(face) == 0 || (!collection && p.index != 0)) return "the font file cannot be read";
    if (has_table(face, HB_TAG('C', 'F', 'F', '2'))) return "CFF2 outlines are not embedded";
    const bool glyf = has_table(face, HB_TAG('g', 'l', 'y', 'f')) && has_table(face, HB_TAG('l', 'o', 'c', 'a'));
    if (!glyf) {
        const Table cff(face, HB_TAG('C', 'F', 'F', ' '));
        if (cff.bytes.empty()) return "the face has no outlines (bitmap or colour glyphs only)";
        if (cid_keyed(cff.bytes)) return "CID-keyed CFF outlines are not embedded";
    }
    return std::nullopt;
}


// The subsetter reads the font file, which may be hostile, and has crashed on some (freeing
// memory it never allocated): it runs as a program of its own (brivane-subset), started afresh
// for each subset with a CPU-time and address-space budget and killed after a wall-clock one,
// the font and the glyph set handed over in a sealed in-memory file, the subset read back over a
// pipe, so that its failure is the font's, never the program's. posix_spawn starts it without
// forking the threaded program.
constexpr int SUBSET_CPU_SECONDS = 20;
constexpr std::uint64_t SUBSET_MEMORY = 1ull << 30;  // plus four times the font

// The subsetter program: next to the running program, else where the build put it; empty when
// neither is there.
const std::string& subset_program() {
    static const std::string PATH = [] {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            const std::filesystem::path beside = self.parent_path() / "brivane-subset";
            if (::access(beside.c_str(), X_OK) == 0) return beside.string();
        }
#if defined(BRIVANE_SUBSET_PROGRAM)
        if (::access(BRIVANE_SUBSET_PROGRAM, X_OK) == 0) return std::string(BRIVANE_SUBSET_PROGRAM);
#endif
        return std::string();
    }();
    return PATH;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The subset made by the subsetter program; none when the program cannot be started.
std::optional<std::expected<std::string, std::string>> subset_in_child(const FontProgram& p,
                                                                       std::span<const std::uint32_t> glyphs) {
    const std::string& program = subset_program();
    if (program.empty()) return std::nullopt;
    const auto failed = [] { return std::unexpected(std::string("the font subsetter failed on this font")); };

    Fd input{::memfd_create("brivane-subset-request", MFD_CLOEXEC)};
    if (input.fd < 0) return std::nullopt;
    const std::string request = subset_request(p.bytes, p.index, p.variations, glyphs);
    for (std::size_t at = 0; at < request.size();) {
        const ssize_t n = ::write(input.fd, request.data() + at, request.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        at += std::size_t(n);
    }
    if (::lseek(input.fd, 0, SEEK_SET) != 0) return std::nullopt;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    Fd reading{out[0]}, writing{out[1]};

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    posix_spawn_file_actions_adddup2(&actions, input.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, writing.fd, 1);
    // Its complaints (a sanitizer's report of the crash) are not the program's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string cpu = std::to_string(SUBSET_CPU_SECONDS);
    const std::string memory = std::to_string(SUBSET_MEMORY + 4 * std::uint64_t(p.bytes.size()));
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--cpu"),
                               const_cast<char*>(cpu.c_str()), const_cast<char*>("--memory"),
                               const_cast<char*>(memory.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    ::close(writing.fd);
    writing.fd = -1;

    std::string got;
    char buffer[65536];
    // A child that waits rather than computes is stopped by the clock instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3 * SUBSET_CPU_SECONDS);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{reading.fd, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            ::kill(child, SIGKILL);
            got.clear();
            break;
        }
        const ssize_t n = ::read(reading.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.empty()) return failed();
    if (got[0] == 'y') return got.substr(1);
    return std::unexpected(got.substr(1));
}

std::expected<std::string, std::string> subset_face(const FontProgram& p, std::span<const std::uint32_t> glyphs) {
    if (auto made = subset_in_child(p, glyphs)) return std::move(*made);
    // Without the program (an installation that lacks it) the subset is made here, as a last resort.
    static std::once_flag told;
    std::call_once(told, [] { std::fprintf(stderr, "brivane: the font subsetter program was not found; subsetting in the process\n"); });
    return subset_font(p.bytes, p.index, p.variations, glyphs);
}

// Whether the subsetter can make a subset of the face at all, asked once per font file, index
// and variations in the run: the trial a font passes before it is used.
std::expected<void, std::string> subset_trial(const FontProgram& p) {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a of the bytes, index and variations
    auto mix = [&](std::uint8_t b) { h = (h ^ b) * 0x100000001b3ull; };
    for (std::uint8_t b : p.bytes) mix(b);
    auto mix32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) mix(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    mix32(p.index);
    for (const auto& [tag, value] : p.variations) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        mix32(tag);
        mix32(bits);
    }
    const auto key = std::pair(h, p.bytes.size());
    static std::mutex mutex;
    static std::map<std::pair<std::uint64_t, std::size_t>, std::optional<std::string>> known;
    {
        std::lock_guard lock(mutex);
        if (auto it = known.find(key); it != known.end()) {
            if (it->second) return std::unexpected(*it->second);
            return {};
        }
    }
    auto trial = subset_face(p, {});
    std::lock_guard lock(mutex);
    known.emplace(key, trial ? std::nullopt : std::optional<std::string>(trial.error()));
    if (!trial) return std::unexpected(trial.error());
    return {};
}

// Whether a font the subsetter fails on can be embedded as it is: a single face, unchanged by
// variations (glyph numbers are kept by every subset, so the whole file serves the same codes),
// and small enough to carry whole.
constexpr std::size_t WHOLE_FONT_MAX = 8u << 20;
bool whole_font_fits(const FontProgram& p) {
    const auto b = p.bytes;
    const bool collection = b.size() >= 4 && b[0] == 't' && b[1] == 't' && b[2] == 'c' && b[3] == 'f';
    return !collection && p.index == 0 && p.variations.empty() && !b.empty() && b.size() <= WHOLE_FONT_MAX;
}

// A ToUnicode CMap of (glyph, text) entries in ascending glyph order; empty texts are left out.
std::string to_unicode_cmap(std::span<const std::pair<std::uint32_t, const std::string*>> all) {
    std::vector<std::pair<std::uint32_t, const std::string*>> entries;
    for (const auto& e : all)
        if (!e.second->empty()) entries.push_back(e);
    std::string s =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        s += fmt::format("{} beginbfchar\n", n);
        for (std::size_t k = i; k < i + n; ++k) {
            s += fmt::format("<{:04X}>", entries[k].first);
            append_utf16_hex(s, *entries[k].second, false);
            s.push_back('\n');
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return s;
}

// A width in 1/1000 em as written: whole when it is one.
Object width_value(double w) {
    const double r = std::round(w);
    if (std::abs(w - r) < 1e-4 && std::abs(r) < 1e9) return static_cast<std::int64_t>(r);
    return w;
}

}  // namespace

struct FontState {
    FontProgram program;
    FacePtr face;
    FontPtr font;  // at the instance's location: the advances the drawing positions against
    std::string base_name;
    bool cff = false;
    double upem = 1000;
    std::uint32_t glyph_count = 0;
    std::optional<Ref> ref;
    std::vector<Ref> variant_refs;     // the Type 0 fonts of variants 1, 2, ... as they are used
    std::vector<std::string> unicode;  // by glyph: its text in the font itself (variant 0)
    std::vector<std::uint8_t> named;   // by glyph: whether variant 0 has its text (which may be empty)
    std::unordered_map<std::uint32_t, std::vector<std::string>> more;  // by glyph: its texts in variants 1, 2, ...
    std::vector<std::uint8_t> used;    // by glyph
    std::vector<float> widths;         // by glyph, 1/1000 em; NaN until asked
};

namespace {

// How many texts one glyph may stand for, each in a variant of its font; a glyph drawn for yet
// another text says it through actual text.
constexpr std::uint32_t MAX_VARIANTS = 16;

// The text of `glyph` in variant `v`, or none while the variant has none for it.
const std::string* slot(const FontState& s, std::uint32_t glyph, std::uint32_t v) {
    if (v == 0) return s.named[glyph] ? &s.unicode[glyph] : nullptr;
    const auto found = s.more.find(glyph);
    if (found == s.more.end() || v > found->second.size()) return nullptr;
    return &found->second[v - 1];
}

// Whether two texts are the same; most are one character, compared without a call.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 4) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Whether `glyph` was noted before for `text` as its first text (on the page drawn `ahead`,
// through its `firsts`, when there is one), and then in which `variant`: nearly every glyph of a
// run, answered without a call. When it was not, `FontSet::note_one` decides.
[[gnu::always_inline]] inline bool noted_before(FontState& s, std::uint32_t glyph, std::string_view text,
                                                const Speculation* ahead, const std::uint32_t* firsts,
                                                std::uint32_t& variant) {
    if (ahead) {
        const std::uint32_t first = firsts[glyph];
        if (first == 0) return false;
        const Speculation::Note& note = ahead->notes[first - 1];
        if (!same_text(note.text, text)) return false;
        variant = note.variant;
        return true;
    }
    if (!s.named[glyph] || !same_text(s.unicode[glyph], text)) return false;
    s.used[glyph] = 1;
    variant = 0;
    return true;
}

// The variant whose text for `glyph` is `text`, the first free one taking it: variants fill in
// order, so a free variant ends the search.
std::uint32_t assign(FontState& s, std::uint32_t glyph, std::string_view text) {
    for (std::uint32_t v = 0; v < MAX_VARIANTS; ++v) {
        const std::string* had = slot(s, glyph, v);
        if (had && same_text(*had, text)) return v;
        if (had) continue;
        if (v == 0) {
            s.named[glyph] = 1;
            s.unicode[glyph] = text;
        } else {
            s.more[glyph].emplace_back(text);
        }
        return v;
    }
    return Speculation::NO_VARIANT;
}

// `assign` for a page drawn ahead: the font is only read, and the variants still free in it
// are taken by the page's own notes.
std::uint32_t assign_ahead(Speculation& ahead, const FontState& s, std::uint32_t glyph, std::string_view text) {
    for (std::uint32_t v = 0; v < MAX_VARIANTS; ++v) {
        if (const std::string* had = slot(s, glyph, v)) {
            if (*had == text) return v;
            continue;
        }
        const auto open = std::ranges::find_if(ahead.opened, [&](const Speculation::Note& n) {
            return n.font == &s && n.glyph == glyph && n.variant == v;
        });
        if (open == ahead.opened.end()) {
            ahead.opened.push_back({&s, glyph, std::string(text), v});
            return v;
        }
        if (open->text == text) return v;
    }
    return Speculation::NO_VARIANT;
}

// The entries of `first_notes` for the glyphs of `s` on the page drawn ahead, made on first use.
std::uint32_t* first_notes(Speculation& ahead, const FontState& s) {
    auto& fonts = ahead.first_notes;
    auto it = std::ranges::find_if(fonts, [&](const auto& f) { return f.first == &s; });
    if (it == fonts.end()) {
        fonts.emplace_back(&s, std::vector<std::uint32_t>(s.glyph_count, 0));
        it = fonts.end() - 1;
    }
    return it->second.data();
}

// The entry of `first_notes` for `glyph` of `s` on the page drawn ahead, made on first use.
std::uint32_t& first_note(Speculation& ahead, const FontState& s, std::uint32_t glyph) {
    return first_notes(ahead, s)[glyph];
}

// The parts of a cluster's text that its glyphs stand for: a glyph that is the font's own glyph
// of one of the characters takes the first such character not yet taken; each stretch of
// characters left goes, in order, to the next glyph without a part, the last such glyph taking
// every stretch beyond (with more such glyphs than stretches, one character each); with no
// glyph left, a stretch joins the part of the character before it (after it, at the start). No
// glyph is left without text: a reader going by the maps would read a replacement character.
std::vector<std::string> cluster_parts(hb_font_t* font, std::span<const std::uint32_t> glyphs, std::string_view given) {
    std::vector<std::string> parts(glyphs.size());
    if (glyphs.size() == 1) {
        parts[0] = given;
        return parts;
    }
    struct Char {
        std::size_t from, to;
        std::size_t owner = SIZE_MAX;
    };
    std::vector<std::uint8_t> has_part;
    // The characters of `text`, each that is the font's glyph of a glyph of the cluster owned by
    // the first such glyph; how many glyphs found theirs.
    const auto match = [&](std::string_view text, std::vector<Char>& chars) {
        chars.clear();
        has_part.assign(glyphs.size(), 0);
        std::vector<std::size_t> nominal;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t from = i;
            const char32_t c = json::utf8::next(text, i);
            hb_codepoint_t g = 0;
            chars.push_back({from, i});
            nominal.push_back(hb_font_get_nominal_glyph(font, c, &g) ? std::size_t(g) : SIZE_MAX);
        }
        std::size_t owned = 0;
        for (std::size_t k = 0; k < glyphs.size(); ++k)
            for (std::size_t j = 0; j < chars.size(); ++j)
                if (chars[j].owner == SIZE_MAX && nominal[j] == glyphs[k]) {
                    chars[j].owner = k;
                    has_part[k] = 1;
                    ++owned;
                    break;
                }
        return owned;
    };
    std::vector<Char> chars;
    std::string_view text = given;
    std::size_t owned = match(text, chars);
    // A cluster of more glyphs than characters may be a character drawn decomposed (a letter
    // and its accent, a two-part vowel, a ligature character drawn as its letters): its parts
    // then come from its canonical or else its compatibility decomposition, the one whose
    // characters the glyphs own most, then the one giving the most glyphs a character.
    std::string forms[2];
    if (owned < glyphs.size() && chars.size() < glyphs.size()) {
        const auto score = [&](std::size_t own, std::size_t count) {
            return std::pair{own, std::min(count, glyphs.size())};
        };
        auto best = score(owned, chars.size());
        std::string_view chosen = text;
        for (int f = 0; f < 2; ++f) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::Normalizer2* form =
                f == 0 ? icu::Normalizer2::getNFDInstance(status) : icu::Normalizer2::getNFKDInstance(status);
            if (U_FAILURE(status)) continue;
            form->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(given.data(), int32_t(given.size()))), status)
                .toUTF8String(forms[f]);
            if (U_FAILURE(status) || forms[f] == given) continue;
            std::vector<Char> other;
            const std::size_t own = match(forms[f], other);
            if (score(own, other.size()) > best) {
                best = score(own, other.size());
                chosen = forms[f];
            }
        }
        text = chosen;
        owned = match(text, chars);
    }
    std::vector<std::size_t> free;  // glyphs without a part, in order
    for (std::size_t k = 0; k < glyphs.size(); ++k)
        if (!has_part[k]) free.push_back(k);
    std::vector<std::size_t> unowned;  // characters without a glyph, in order
    std::size_t runs = 0;
    for (std::size_t j = 0; j < chars.size(); ++j)
        if (chars[j].owner == SIZE_MAX) {
            runs += unowned.empty() || unowned.back() + 1 != j;
            unowned.push_back(j);
        }
    if (free.size() > runs) {
        // More glyphs left than stretches: each glyph one character in turn, the last glyph
        // the characters beyond, so that as many glyphs as can say something do.
        for (std::size_t u = 0; u < unowned.size(); ++u) chars[unowned[u]].owner = free[std::min(u, free.size() - 1)];
    }
    std::size_t next_free = 0;
    for (std::size_t j = 0; j < chars.size();) {
        if (chars[j].owner != SIZE_MAX) {
            ++j;
            continue;
        }
        std::size_t e = j;
        while (e < chars.size() && chars[e].owner == SIZE_MAX) ++e;
        std::size_t to;
        if (next_free < free.size()) to = free[next_free++];
        else if (!free.empty()) to = free.back();
        else to = j > 0 ? chars[j - 1].owner : chars[e].owner;  // e < size: some character has an owner
        for (std::size_t k = j; k < e; ++k) chars[k].owner = to;
        j = e;
    }
    for (const Char& c : chars) parts[c.owner] += text.substr(c.from, c.to - c.from);
    // A glyph with no character to its share (fewer characters than glyphs) says the cluster's
    // text: a reader going by the maps reads it twice rather than a replacement character; the
    // cluster's actual text says it once.
    for (std::string& part : parts)
        if (part.empty()) part = given;
    return parts;
}

// The Type 0 fonts of the font and of each of its variants over the CID font `cid_ref`, each
// with the ToUnicode map of its own texts.
void write_type0(Document& doc, const FontState& s, const std::string& font_name, Ref cid_ref,
                 const std::vector<std::uint32_t>& glyphs) {
    for (std::uint32_t v = 0; v <= s.variant_refs.size(); ++v) {
        std::vector<std::pair<std::uint32_t, const std::string*>> entries;
        for (auto g : glyphs)
            if (const std::string* text = slot(s, g, v)) entries.emplace_back(g, text);
        const Ref cmap_ref = doc.add_stream(Dict{}, to_unicode_cmap(entries), doc.settings().compress);
        doc.put(v == 0 ? *s.ref : s.variant_refs[v - 1], Dict{{"Type", name("Font")},
                                                            {"Subtype", name("Type0")},
                                                            {"BaseFont", name(font_name)},
                                                            {"Encoding", name("Identity-H")},
                                                            {"DescendantFonts", Array{cid_ref}},
                                                            {"ToUnicode", cmap_ref}});
    }
}

// The fonts of a face that could not be embedded: the same Type 0 and CID fonts, named but
// without a font file, widths from the face itself.
void write_unembedded(Document& doc, const FontState& s, const std::vector<std::uint32_t>& glyphs) {
    const double k = 1000.0 / s.upem;
    const Table head(s.face.get(), HB_TAG('h', 'e', 'a', 'd'));
    auto metric = [&](hb_ot_metrics_tag_t tag, double fallback) {
        hb_position_t v = 0;
        return hb_ot_metrics_get_position(s.font.get(), tag, &v) ? v * k : fallback;
    };
    const double ascent = metric(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, 800);
    const Dict descriptor{{"Type", name("FontDescriptor")},
                          {"FontName", name(s.base_name)},
                          {"Flags", 4},
                          {"FontBBox", Array{width_value(head.i16(36) * k), width_value(head.i16(38) * k),
                                             width_value(head.i16(40) * k), width_value(head.i16(42) * k)}},
                          {"ItalicAngle", 0},
                          {"Ascent", width_value(ascent)},
                          {"Descent", width_value(metric(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, -200))},
                          {"CapHeight", width_value(metric(HB_OT_METRICS_TAG_CAP_HEIGHT, ascent))},
                          {"StemV", 80}};
    const Ref descriptor_ref = doc.add(descriptor);
    Array w;
    for (auto g : glyphs) {
        w.push_back(static_cast<std::int64_t>(g));
        w.push_back(Array{width_value(hb_font_get_glyph_h_advance(s.font.get(), g) * k)});
    }
    const Ref cid_ref = doc.add(Dict{{"Type", name("Font")},
                                     {"Subtype", name(s.cff ? "CIDFontType0" : "CIDFontType2")},
                                     {"BaseFont", name(s.base_name)},
                                     {"CIDSystemInfo", Dict{{"Registry", literal("Adobe")},
                                                            {"Ordering", literal("Identity")},
                                                            {"Supplement", 0}}},
                                     {"FontDescriptor", descriptor_ref},
                                     {"W", std::move(w)}});
    write_type0(doc, s, s.base_name, cid_ref, glyphs);
}

}  // namespace

double Font::units_per_em() const { return state_->upem; }
std::uint32_t Font::glyph_count() const { return state_->glyph_count; }

const float* Font::kept_widths() const { return state_->widths.data(); }

float Font::width(std::uint32_t glyph) const {
    auto& s = *state_;
    if (glyph >= s.glyph_count) return 0;
    float& w = s.widths[glyph];
    if (!std::isnan(w)) return w;
    const auto made = static_cast<float>(hb_font_get_glyph_h_advance(s.font.get(), glyph) * 1000.0 / s.upem);
    if (!speculation()) w = made;  // pages drawn ahead only read the shared font
    return made;
}

FontSet::FontSet(Document& doc) : doc_(doc) {}
FontSet::~FontSet() = default;

std::expected<Font, std::string> FontSet::make(FontProgram program) {
    if (held()) return std::unexpected("the page is drawn again in turn");
    auto s = std::make_shared<FontState>();
    s->program = std::move(program);
    s->face = open_face(s->program);
    if (auto why = refusal(s->program, s->face.get())) return std::unexpected(*why);
    // A trial subset finds, now, the fonts the subsetter refuses, so that their text is drawn as
    // outlines rather than lost when the document is finished.
    if (auto trial = subset_trial(s->program); !trial) {
        doc_.warn(warning("the font {} could not be subset: its text is drawn as outlines",
                          postscript_name(s->face.get(), s->program)));
        return std::unexpected(trial.error());
    }
    s->cff = !has_table(s->face.get(), HB_TAG('g', 'l', 'y', 'f'));
    s->upem = std::max(1u, hb_face_get_upem(s->face.get()));
    s->glyph_count = std::min(hb_face_get_glyph_count(s->face.get()), 65536u);  // two-byte codes
    s->font.reset(hb_font_create(s->face.get()));
    hb_font_set_scale(s->font.get(), static_cast<int>(s->upem), static_cast<int>(s->upem));
    if (!s->program.variations.empty()) {
        std::vector<hb_variation_t> v;
        for (const auto& [tag, value] : s->program.variations) v.push_back({tag, value});
        hb_font_set_variations(s->font.get(), v.data(), static_cast<unsigned>(v.size()));
    }
    s->base_name = postscript_name(s->face.get(), s->program);
    s->unicode.resize(s->glyph_count);
    s->named.assign(s->glyph_count, 0);
    s->used.assign(s->glyph_count, 0);
    s->widths.assign(s->glyph_count, NAN);
    fonts_.push_back(s);
    return Font(std::move(s));
}

Ref FontSet::use(const Font& font, std::uint32_t variant) {
    auto& s = *font.state_;
    if (!s.ref) {
        if (held()) return Ref{0};
        s.ref = doc_.reserve();
    }
    if (variant == 0) return *s.ref;
    while (s.variant_refs.size() < variant) {
        if (held()) return Ref{0};
        s.variant_refs.push_back(doc_.reserve());
    }
    return s.variant_refs[variant - 1];
}

// The variant `glyph` of `s` is written in to stand for `text` (noted on the page drawn ahead
// when there is one); NO_VARIANT for a glyph past the font's or one drawn for too many texts.
std::uint32_t FontSet::note_one(FontState& s, std::uint32_t glyph, std::string_view text) {
    if (glyph >= s.glyph_count) return Speculation::NO_VARIANT;
    Speculation* ahead = speculation();
    return note_one(s, glyph, text, ahead, ahead ? first_notes(*ahead, s) : nullptr);
}

// The same with the calling thread's speculation `ahead` and its `first_notes` of `s`, `firsts`,
// looked up by the caller (once for a run), for a glyph of the font.
std::uint32_t FontSet::note_one(FontState& s, std::uint32_t glyph, std::string_view text, Speculation* ahead,
                                std::uint32_t* firsts) {
    if (std::uint32_t v; noted_before(s, glyph, text, ahead, firsts, v)) return v;
    if (!ahead) {
        s.used[glyph] = 1;
        return assign(s, glyph, text);
    }
    std::uint32_t& first = firsts[glyph];
    const std::uint32_t v = assign_ahead(*ahead, s, glyph, text);
    ahead->notes.push_back({&s, glyph, std::string(text), v});
    if (first == 0) first = static_cast<std::uint32_t>(ahead->notes.size());
    return v;
}

bool FontSet::note(const Font& font, std::span<const std::uint32_t> glyphs, std::string_view text,
                   std::span<std::uint32_t> variants) {
    auto& s = *font.state_;
    // A glyph standing for the whole text, as most do, is its own part: no parts to divide.
    const bool whole = glyphs.size() == 1;
    if (whole) {
        variants[0] = 0;
        const std::uint32_t v = note_one(s, glyphs[0], text);
        if (v != Speculation::NO_VARIANT) variants[0] = v;
        return glyphs[0] < s.glyph_count && v != Speculation::NO_VARIANT && !text.empty();
    }
    std::vector<std::string> parts;
    if (!whole) parts = cluster_parts(s.font.get(), glyphs, text);
    const auto part = [&](std::size_t k) { return whole ? text : std::string_view(parts[k]); };
    Speculation* ahead = speculation();
    bool plain = true;
    std::string said;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const std::uint32_t glyph = glyphs[k];
        variants[k] = 0;
        if (glyph >= s.glyph_count) {
            plain = false;
            continue;
        }
        std::uint32_t v;
        if (ahead) {
            std::uint32_t& first = first_note(*ahead, s, glyph);
            if (first != 0 && ahead->notes[first - 1].text == part(k)) {
                v = ahead->notes[first - 1].variant;
            } else {
                v = assign_ahead(*ahead, s, glyph, part(k));
                ahead->notes.push_back({&s, glyph, std::string(part(k)), v});
                if (first == 0) first = static_cast<std::uint32_t>(ahead->notes.size());
            }
        } else {
            s.used[glyph] = 1;
            v = assign(s, glyph, part(k));
        }
        // A glyph standing for no character of its own leaves its cluster to actual text.
        if (v == Speculation::NO_VARIANT || part(k).empty()) plain = false;
        if (v != Speculation::NO_VARIANT) variants[k] = v;
        if (!whole) said += parts[k];
    }
    return plain && (whole || said == text);
}

namespace {

// The rarer cases of `note_run`, out of its loop, whose registers stay with the single glyphs.

// `FontSet::note` of a cluster of several glyphs.
[[gnu::noinline]] bool note_cluster(FontSet& set, const Font& font, std::span<const GlyphRecord> glyphs,
                                    std::string_view text, std::span<std::uint32_t> variants) {
    std::vector<std::uint32_t> ids;
    ids.reserve(glyphs.size());
    for (const GlyphRecord& g : glyphs) ids.push_back(g.id);
    return set.note(font, ids, text, variants);
}

// Glyphs [first, last), standing for `text`, added to the stretches the maps do not say.
[[gnu::noinline]] void add_stretch(std::vector<FontSet::Stretch>& stretches, std::size_t first, std::size_t last,
                                   std::string_view text) {
    if (!stretches.empty() && stretches.back().last == first) {
        stretches.back().last = last;
        stretches.back().text += text;
    } else {
        stretches.push_back({first, last, std::string(text)});
    }
}

}  // namespace

bool FontSet::note_run(const Font& font, std::span<const GlyphRecord> glyphs, std::string_view text,
                       std::vector<Stretch>& stretches, std::span<std::uint32_t> variants) {
    FontState& s = *font.state_;
    Speculation* ahead = speculation();
    std::uint32_t* firsts = ahead ? first_notes(*ahead, s) : nullptr;
    stretches.clear();
    const std::size_t n = glyphs.size();
    const std::uint32_t glyph_count = s.glyph_count;
    for (std::size_t i = 0; i < n;) {
        const GlyphRecord& g = glyphs[i];
        std::size_t j = i + 1;
        while (j < n && glyphs[j].start == g.start && glyphs[j].end == g.end) ++j;
        const std::size_t a = std::min(g.start, text.size());
        const std::size_t b = std::clamp(g.end, a, text.size());
        const std::string_view t(text.data() + a, b - a);
        bool plain;
        if (j == i + 1) [[likely]] {
            // One glyph, as most clusters are: `note` of it, the run's lookups made once.
            std::uint32_t v = Speculation::NO_VARIANT;
            if (g.id < glyph_count && !noted_before(s, g.id, t, ahead, firsts, v))
                v = note_one(s, g.id, t, ahead, firsts);
            variants[i] = v != Speculation::NO_VARIANT ? v : 0;
            plain = v != Speculation::NO_VARIANT && !t.empty();
        } else {
            plain = note_cluster(*this, font, glyphs.subspan(i, j - i), t, variants.subspan(i, j - i));
        }
        if (!plain) [[unlikely]]
            add_stretch(stretches, i, j, t);
        i = j;
    }
    return stretches.empty();
}

bool FontSet::settle(std::span<const Speculation::Note> notes) {
    bool same = true;
    for (const auto& n : notes) {
        auto& s = *const_cast<FontState*>(n.font);
        s.used[n.glyph] = 1;
        same = assign(s, n.glyph, n.text) == n.variant && same;
    }
    return same;
}

void FontSet::finish() {
    for (const auto& sp : fonts_) {
        FontState& s = *sp;
        if (!s.ref || doc_.error()) continue;
        std::vector<std::uint32_t> glyphs;
        for (std::uint32_t g = 0; g < s.glyph_count; ++g)
            if (s.used[g]) glyphs.push_back(g);
        auto file = subset_face(s.program, glyphs);
        if (!file) {
            std::vector<std::uint32_t> all(s.glyph_count);
            for (std::uint32_t g = 0; g < s.glyph_count; ++g) all[g] = g;
            file = subset_face(s.program, all);
        }
        if (!file && whole_font_fits(s.program))
            file = std::string(reinterpret_cast<const char*>(s.program.bytes.data()), s.program.bytes.size());
        if (!file) {
            // Left out: the font is named but not embedded (a reader substitutes one), and said so.
            doc_.warn(fmt::format("the font {} could not be embedded ({}) and was left out", s.base_name, file.error()));
            write_unembedded(doc_, s, glyphs);
            continue;
        }

        // Metrics and widths of the embedded font itself.
        BlobPtr blob(hb_blob_create(file->data(), static_cast<unsigned>(file->size()), HB_MEMORY_MODE_READONLY,
                                    nullptr, nullptr));
        FacePtr sub(hb_face_create(blob.get(), 0));
        FontPtr subfont(hb_font_create(sub.get()));
        const double upem = std::max(1u, hb_face_get_upem(sub.get()));
        hb_font_set_scale(subfont.get(), static_cast<int>(upem), static_cast<int>(upem));
        const double k = 1000.0 / upem;
        auto metric = [&](hb_ot_metrics_tag_t tag, double fallback) {
            hb_position_t v = 0;
            return hb_ot_metrics_get_position(subfont.get(), tag, &v) ? v * k : fallback;
        };
        const Table head(sub.get(), HB_TAG('h', 'e', 'a', 'd'));
        const Table post(sub.get(), HB_TAG('p', 'o', 's', 't'));
        const Table os2(sub.get(), HB_TAG('O', 'S', '/', '2'));
        const double ascent = metric(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, 800);
        const double descent = metric(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, -200);
        const double cap = metric(HB_OT_METRICS_TAG_CAP_HEIGHT, ascent);
        const double italic = post.i32(4) / 65536.0;
        const bool fixed = post.i32(12) != 0;
        const double weight = os2.has(4, 2) ? os2.u16(4) : 400.0;
        int flags = 4;  // symbolic: the glyphs are reached by number, not by a standard encoding
        if (fixed) flags |= 1;
        if (italic != 0) flags |= 64;

        const std::string tag = subset_tag(s.base_name, glyphs);
        const std::string font_name = tag + "+" + s.base_name;

        Dict file_dict;
        if (s.cff) file_dict.set("Subtype", name("OpenType"));
        else file_dict.set("Length1", static_cast<std::int64_t>(file->size()));
        const Ref file_ref = doc_.add_stream(std::move(file_dict), *file, true);

        Dict descriptor{{"Type", name("FontDescriptor")},
                        {"FontName", name(font_name)},
                        {"Flags", flags},
                        {"FontBBox", Array{width_value(head.i16(36) * k), width_value(head.i16(38) * k),
                                           width_value(head.i16(40) * k), width_value(head.i16(42) * k)}},
                        {"ItalicAngle", width_value(italic)},
                        {"Ascent", width_value(ascent)},
                        {"Descent", width_value(descent)},
                        {"CapHeight", width_value(cap)},
                        {"StemV", width_value(std::round(50 + weight * weight / 4225.0))}};
        descriptor.set(s.cff ? "FontFile3" : "FontFile2", file_ref);
        const Ref descriptor_ref = doc_.add(descriptor);

        // /W: runs of consecutive glyphs, each "first [w w ...]".
        Array w;
        for (std::size_t i = 0; i < glyphs.size();) {
            std::size_t j = i;
            Array run;
            while (j < glyphs.size() && glyphs[j] == glyphs[i] + (j - i)) {
                run.push_back(width_value(hb_font_get_glyph_h_advance(subfont.get(), glyphs[j]) * k));
                ++j;
            }
            w.push_back(static_cast<std::int64_t>(glyphs[i]));
            w.push_back(std::move(run));
            i = j;
        }
        Dict cid{{"Type", name("Font")},
                 {"Subtype", name(s.cff ? "CIDFontType0" : "CIDFontType2")},
                 {"BaseFont", name(font_name)},
                 {"CIDSystemInfo",
                  Dict{{"Registry", literal("Adobe")}, {"Ordering", literal("Identity")}, {"Supplement", 0}}},
                 {"FontDescriptor", descriptor_ref},
                 {"W", std::move(w)}};
        if (!s.cff) cid.set("CIDToGIDMap", name("Identity"));
        write_type0(doc_, s, font_name, doc_.add(cid), glyphs);
    }
}

std::expected<std::string, std::string> subset(const FontProgram& program, std::span<const std::uint32_t> glyphs) {
    FacePtr face = open_face(program);
    if (auto why = refusal(program, face.get())) return std::unexpected(*why);
    return subset_face(program, glyphs);
}

std::string subset_tag(std::string_view base_name, std::span<const std::uint32_t> glyphs) {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    auto mix = [&](std::uint8_t b) { h = (h ^ b) * 0x100000001b3ull; };
    for (char c : base_name) mix(static_cast<std::uint8_t>(c));
    for (auto g : glyphs)
        for (int i = 0; i < 4; ++i) mix(static_cast<std::uint8_t>(g >> (8 * i)));
    std::string tag(6, 'A');
    for (auto& c : tag) {
        c = static_cast<char>('A' + h % 26);
        h /= 26;
    }
    return tag;
}

}  // namespace brivane::pdf::writer
