#pragma once
// The process-wide font database and its faces.
//
// `FontDb::global()` owns every face the program can use: the compiled-in faces (present from the
// start), faces of system font files (loaded family by family) and faces of a document's own font
// folder (kept apart in numbered scopes). A `FontFace` is one face of one font file, or one
// instance of a variable font, with its names, attributes and metrics; faces are immutable once
// made and always shared by pointer, so any thread may use them.
//
// Glyph data (advances, outlines) is in the face's design units, unscaled and unhinted, at the
// face's variation location. Outlines have y pointing down (baseline at 0). Glyph 0 stands for a
// character the face does not map. Font queries never fail: damaged font data gives empty answers.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fonts/catalog.h"
#include "fonts/group.h"
#include "fonts/tag.h"
#include "pkg/warning.h"

struct hb_face_t;
struct hb_font_t;

namespace brivane::fonts {

using GlyphId = std::uint32_t;

// ---------------------------------------------------------------------------------------------
// Small lock wrappers: a value reachable only while its lock is held.

template <class T>
class RwLock {
public:
    RwLock() = default;
    explicit RwLock(T value) : value_(std::move(value)) {}
    template <class F>
    decltype(auto) read(F&& f) const {
        std::shared_lock lock(mutex_);
        return std::forward<F>(f)(static_cast<const T&>(value_));
    }
    template <class F>
    decltype(auto) write(F&& f) {
        std::unique_lock lock(mutex_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::shared_mutex mutex_;
    T value_{};
};

template <class T>
class Locked {
public:
    Locked() = default;
    template <class F>
    decltype(auto) with(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::mutex mutex_;
    mutable T value_{};
};

// ---------------------------------------------------------------------------------------------
// Names and style rules.

// The comparison form of a name: only alphabetic and numeric characters, each replaced by its full
// lower-case mapping. "Semi-Bold Italic" becomes "semibolditalic".
std::string norm(std::string_view text);
// Weight on the OpenType weight-class scale implied by the words of a style name (400 when none).
float style_weight(std::string_view style);
// Whether a style name says italic or oblique.
bool style_italic(std::string_view style);
// The style before its first "{", trimmed: "Bold {wght:650}" gives "Bold".
std::string_view base_style(std::string_view style);
// Family-name equality: same length, ASCII letters compared without case, all other bytes exact.
bool same_family(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------------------------
// Records.

// One axis setting of a variable font, in user-space units.
struct Variation {
    Tag tag;
    float value = 0;
    friend bool operator==(const Variation&, const Variation&) = default;
};

// Where a face came from.
struct FontSource {
    enum class Kind { Builtin, System, Document };
    Kind kind = Kind::Builtin;
    std::filesystem::path path;  // empty for Builtin

    static FontSource builtin() { return {}; }
    static FontSource system(std::filesystem::path p) { return {Kind::System, std::move(p)}; }
    static FontSource document(std::filesystem::path p) { return {Kind::Document, std::move(p)}; }
    friend bool operator==(const FontSource&, const FontSource&) = default;
};

// The bytes of a whole font file: compiled-in bytes that live for the whole run, or a shared,
// immutable buffer read from a file (one buffer for every face of that file).
class FontBytes {
public:
    FontBytes() = default;
    static FontBytes compiled_in(std::span<const std::uint8_t> bytes) { return FontBytes(bytes, {}); }
    static FontBytes shared(std::shared_ptr<const std::vector<std::uint8_t>> buffer) {
        std::span<const std::uint8_t> s =
            buffer ? std::span<const std::uint8_t>(*buffer) : std::span<const std::uint8_t>();
        return FontBytes(s, std::move(buffer));
    }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    bool is_compiled_in() const { return !owner_; }

private:
    FontBytes(std::span<const std::uint8_t> b, std::shared_ptr<const std::vector<std::uint8_t>> o)
        : bytes_(b), owner_(std::move(o)) {}
    std::span<const std::uint8_t> bytes_;
    std::shared_ptr<const std::vector<std::uint8_t>> owner_;
};

struct HbFaceDeleter {
    void operator()(hb_face_t* f) const noexcept;
};
struct HbFontDeleter {
    void operator()(hb_font_t* f) const noexcept;
};

// One element of a glyph outline. Points are in design units with y pointing down.
struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct PathEl {
    enum class Kind : std::uint8_t { MoveTo, LineTo, QuadTo, CurveTo, ClosePath };
    Kind kind = Kind::MoveTo;
    std::array<Point, 3> pts{};  // MoveTo/LineTo: pts[0]; QuadTo: pts[0..1]; CurveTo: pts[0..2]
    friend bool operator==(const PathEl&, const PathEl&) = default;
};
// A glyph outline: move, line, quadratic, cubic and close elements.
struct Outline {
    std::vector<PathEl> elements;
    bool empty() const { return elements.empty(); }
    friend bool operator==(const Outline&, const Outline&) = default;
};

// The sink a glyph outline is drawn into: each drawing command becomes one path element, with y
// negated so that the outline's y points down.
struct FlipPen {
    Outline& path;
    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float x1, float y1, float x, float y);
    void curve_to(float x1, float y1, float x2, float y2, float x, float y);
    void close();
};

class FontFace;
using FaceList = std::vector<std::shared_ptr<FontFace>>;

// One face. Made by `make_face`, immutable afterwards, always shared by pointer.
class FontFace {
public:
    std::vector<int> location;  // normalised coordinates (2.14), one per axis; empty when static
    FontSource source;
    std::string family;
    std::string style;
    std::string style_norm;  // `norm(style)`, made once for the lookups
    std::unique_ptr<hb_face_t, HbFaceDeleter> shaper_data;  // immutable
    std::vector<Variation> variations;                      // empty for a static face
    FontBytes data;
    double units_per_em = 1;
    double ascent = 0;   // positive upwards
    double descent = 0;  // depth below the baseline, positive for a normal font
    double cap_height = 0;
    double x_height = 0;
    std::uint32_t id = 0;
    float weight = 400;
    std::uint32_t index = 0;
    bool italic = false;

    // The shaping-engine font at this face's location: the variable instance when `variations`
    // is not empty, nullptr otherwise.
    hb_font_t* shaper_instance() const { return variations.empty() ? nullptr : font_.get(); }
    // The shaping-engine font used for every glyph query (the instance, or the plain font);
    // immutable, so any thread may use it.
    hb_font_t* hb_font() const { return font_.get(); }

    // The glyph that the face's character map gives `ch`, 0 when unmapped. A symbol-encoded map is
    // asked once more at U+F000 plus the character for characters up to U+00FF.
    GlyphId glyph_for(char32_t ch) const;
    // Whether the character map maps `ch` to a glyph other than 0 (the symbol retry is not made
    // for characters below U+10000, which are answered from the face's coverage bitmap).
    bool covers(char32_t ch) const;
    // Horizontal advance in design units at the face's location; half an em for a glyph the face
    // does not have or when its metrics cannot be read.
    double advance(GlyphId glyph) const;
    // Every (character, glyph) of the character map, ascending by character, one per character.
    std::vector<std::pair<char32_t, GlyphId>> chars() const;
    // Whether GDEF classes the glyph as a mark.
    bool glyph_is_mark(GlyphId glyph) const;
    // Whether the OS/2 embedding permission is the restricted-licence one.
    bool restricted_licence() const;
    // The 1,024-word bitmap of the Basic Multilingual Plane characters the face maps; built once.
    const std::array<std::uint64_t, 1024>& coverage_bits() const;
    // The face's font-menu group and localised family name; computed once.
    const MenuGroup& menu_group() const;
    // The ideographic em box (top, bottom), y up; computed once by `vertical::em_box`.
    std::pair<double, double> em_box() const;

private:
    friend std::shared_ptr<FontFace> make_face(FontBytes, FontSource, std::uint32_t, std::string, std::string,
                                               std::vector<Variation>);
    friend Outline font_outline(const FontFace& face, GlyphId glyph);
    std::unique_ptr<hb_font_t, HbFontDeleter> font_;
    // Read once from the immutable bytes, so that per-glyph queries need not walk the table
    // directory: the glyph count, whether horizontal metrics exist, and the GDEF and OS/2 tables.
    std::uint32_t glyph_count_ = 0;
    bool has_h_metrics_ = false;
    std::span<const std::uint8_t> gdef_;
    std::span<const std::uint8_t> os2_;
    mutable std::once_flag coverage_once_;
    mutable std::unique_ptr<std::array<std::uint64_t, 1024>> coverage_;
    // `coverage_` once built: fallback asks every face per character, and this read is cheaper
    // than the once-flag's.
    mutable std::atomic<const std::array<std::uint64_t, 1024>*> coverage_ready_{nullptr};
    mutable std::once_flag em_box_once_;
    mutable std::pair<double, double> em_box_cache_{};
    mutable std::once_flag group_once_;
    mutable std::optional<MenuGroup> group_cache_;
};

// A scanned but not yet loaded system face.
struct CatalogEntry {
    std::string family;
    std::string style;
    std::filesystem::path path;
    std::optional<std::string> second_name;
    FontGroup group = FontGroup::Other;
};

// A document font file's cached faces, with the size and time they were made from.
struct DocumentFileEntry {
    std::uint64_t size = 0;
    std::optional<std::filesystem::file_time_type> modified;
    FaceList faces;
};

// What per-character fallback has already searched the catalogue for.
struct OnDemand {
    std::unordered_set<char32_t> chars_tried;
    std::unordered_set<std::string> families_tried;
    // Chains (by their first name) whose every family has been loaded or tried.
    std::unordered_set<const std::string*> chains_tried;
    // Whether the catalogue stage has tried to load each of its listed fallback families.
    bool fallback_families_tried = false;
};

// Family names hashed and compared as `same_family` compares them, for lookups by any spelling.
struct FamilyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view family) const noexcept;
};
struct FamilyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return same_family(a, b); }
};

// The loaded faces by family (each family's faces in load order), kept with the face list so
// that lookups by family need not walk every face.
struct FaceIndex {
    std::unordered_map<std::string, FaceList, FamilyHash, FamilyEqual> by_family;
    const FaceList* family(std::string_view name) const {
        auto it = by_family.find(name);
        return it == by_family.end() ? nullptr : &it->second;
    }
    // The loaded faces of each family of a fallback chain that has any, in chain order: settled
    // on first use, dropped whenever faces are added (under the write lock, so a list stays
    // valid while the index is read).
    const std::vector<const FaceList*>& chain(std::span<const std::string> names) const;
    void faces_added() { chains.clear(); }

private:
    mutable std::mutex chains_mutex_;
    mutable std::unordered_map<const std::string*, std::vector<const FaceList*>> chains;
};

class FontDb;

// One variation axis of a face, for the character panel.
struct AxisInfo {
    std::string tag;
    std::string name;
    float min = 0, def = 0, max = 0;
    friend bool operator==(const AxisInfo&, const AxisInfo&) = default;
};

// The database as one document sees it: the document's own faces first. Lookups may grow the
// database (a family loaded from the catalogue, a variable instance), so the view reaches it
// mutably; a view is cheap, made per use and holds no lock between calls.
struct ScopedFonts {
    FontDb& db;
    std::shared_ptr<const FaceList> document_faces;
    // Whether `styles` and `family_infos` wait for the system font scan (the default) or, while
    // it runs, leave the catalogue out: the interface thread never waits for the scan.
    bool wait_for_catalog = true;

    // The face of `family` with `style`: the exact style (after `norm`), else the nearest by weight
    // and slant; a style ending in axis values in braces gives a cached variable instance. Nothing
    // for an unknown family or malformed braces on a variable face.
    std::shared_ptr<FontFace> find(std::string_view family, std::string_view style) const;
    // Always a face: `find`, then the family loaded from the catalogue, then "Source Sans 3", then
    // the first loaded face, then the last-resort face.
    std::shared_ptr<FontFace> face(std::string_view family, std::string_view style) const;
    // The style names of a family, loaded or catalogued (never instances), upright light to heavy,
    // then italic light to heavy.
    std::vector<std::string> styles(std::string_view family) const;
    // The variation axes of the face `face(family, base_style(style))`; empty for a static face.
    std::vector<AxisInfo> axes(std::string_view family, std::string_view style) const;
    // Whether a document face, a loaded face or a catalogue entry has this family.
    bool has_family(std::string_view family) const;

    // A face other than the run's (`face_id`) to draw `ch` with: the script chain, the loaded
    // faces, then the system catalogue; nothing when none maps it.
    std::shared_ptr<FontFace> fallback_for(char32_t ch, std::uint32_t face_id,
                                           std::optional<std::string_view> lang) const;
    // The best loaded or document face that covers `ch`: "Source Sans 3" first, upright before
    // italic, weight nearest 400.
    std::shared_ptr<FontFace> loaded_fallback(char32_t ch, std::uint32_t face_id) const;
    // The face of `family` that covers `ch`: upright first, weight nearest 400.
    std::shared_ptr<FontFace> chain_face(std::string_view family, char32_t ch, std::uint32_t face_id) const;

    // Every family the scope offers, one entry per family (full Unicode case folding), document
    // faces first, then loaded faces, then the catalogue; unsorted.
    std::vector<group::FamilyInfo> family_infos() const;

private:
    std::shared_ptr<FontFace> instance(std::string_view family, std::string_view style) const;
};

// A long-lived face handle for shaped runs and glyph caches: registering a face keeps it until the
// process ends, and two handles of one face id are the same reference.
class FaceRef {
public:
    static FaceRef of(const std::shared_ptr<FontFace>& face);
    const FontFace& operator*() const { return *face_; }
    const FontFace* operator->() const { return face_; }
    const FontFace* get() const { return face_; }
    friend bool operator==(const FaceRef&, const FaceRef&) = default;

private:
    explicit FaceRef(const FontFace* f) : face_(f) {}
    const FontFace* face_;
};

// The bounds on a document's font folder. The program uses the defaults; tests pass small ones.
struct DocumentFontLimits {
    std::size_t files = 200;
    std::uint64_t file_mib = 256;   // per file; a file of exactly this size is accepted
    std::uint64_t total_mib = 512;  // all files used from one folder together
};

// The result of loading a document's font folder.
struct DocumentFonts {
    std::vector<std::string> warnings;  // one per file not used, in file order
    // The same warnings as their templates and values, one for each, for a caller that shows
    // them in another language.
    std::vector<pkg::Warning> reasons;
    std::size_t face_count = 0;
    std::uint32_t scope = 0;  // 0 when no scope was made
};

// Face ids and document-font scope ids; both start at 1 and are never reused in a run.
inline std::atomic<std::uint32_t> NEXT_ID{1};
inline std::atomic<std::uint32_t> NEXT_SCOPE{1};

class FontDb {
public:
    // The largest number of outlines the memo holds before it is emptied.
    static constexpr std::size_t OUTLINE_MEMO_LIMIT = 50'000;

    // The process-wide database, built on first use with the compiled-in faces.
    static FontDb& global();
    // A database holding the compiled-in faces, with `dirs` kept for the system font scan.
    // Nothing is read from disk.
    static FontDb with_font_dirs(std::vector<std::filesystem::path> dirs);

    FontDb(const FontDb&) = delete;
    FontDb& operator=(const FontDb&) = delete;

    // The view of scope `scope` (0, or a closed scope: no document faces).
    ScopedFonts scoped(std::uint32_t scope);
    // The faces of a font file that are not yet loaded, made but not inserted.
    FaceList new_faces(std::vector<std::uint8_t> bytes, const FontSource& source) const;
    // Appends the faces whose family and style are not yet present; returns how many.
    std::size_t insert_faces(FaceList faces);
    // Whether a loaded face (not a document's, not a catalogued one) has this family.
    bool is_loaded(std::string_view family) const;
    // A copy of the list of loaded faces.
    FaceList loaded_faces() const;

    // The glyph's outline, memoised per (face id, glyph); glyph 0 without an outline of its own
    // gives the missing-glyph box.
    std::shared_ptr<const Outline> outline(const FontFace& face, GlyphId glyph) const;
    // The hollow box drawn for a missing glyph, or nothing when the face draws its own .notdef.
    std::optional<Outline> missing_box(const FontFace& face) const;
    // How many outlines the memo holds now.
    std::size_t outline_memo_size() const;

    // System font catalogue. The scan runs once per database, in the first thread that needs the
    // catalogue or in the background thread; everything else that needs it waits for that scan.
    // Scans `dirs` and replaces the catalogue; only through `ensure_catalog`.
    void scan_font_dirs();
    // Runs the scan the first time; every other call returns once it has finished.
    void ensure_catalog();
    // Starts a detached "font-scan" thread that runs `ensure_catalog` and then `done` (when given),
    // unless the scan has finished. The database must outlive the thread: call it on the global one
    // (or on one never destroyed).
    void scan_in_background(std::function<void()> done = {});
    // Whether the system font scan has finished.
    bool catalog_scanned() const { return catalog_done_.load(); }
    // Loads every catalogued file holding a face of `family` (each read once, in path order) and
    // returns whether a face was added. A file over the per-file limit of document fonts is skipped,
    // and a file whose read added no face is not read again while unchanged (`unused_files`).
    bool load_cataloged(std::string_view family);
    // The characters each catalogued file maps (files in path order; those over
    // FALLBACK_FILE_LIMIT, unreadable or mapping nothing left out), read from the files' character
    // maps on the first call and kept for the run, like the catalogue itself.
    const std::vector<FileCoverage>& catalog_coverage();

    // Document fonts. Loads the font files directly in `folder` into a new scope; never fails, a
    // file it cannot use gets a warning. A folder that cannot be listed gives scope 0.
    DocumentFonts load_document_fonts(const std::filesystem::path& folder, const DocumentFontLimits& limits = {});
    // Removes a scope; 0 or a scope not open is ignored.
    void close_scope(std::uint32_t scope);

    // Per-character fallback's catalogue stage: loads listed fallback families, then files in path
    // order, until a loaded face covers `ch`; a character found nowhere is not searched for again.
    // Each listed family is loaded (or tried) once per database; only files whose coverage record
    // lists `ch` are read, and a character no record lists reads none.
    bool system_fallback(char32_t ch);

    // The catalogue stage reads no file larger than this.
    static constexpr std::uint64_t FALLBACK_FILE_LIMIT = 41'943'040;

    std::vector<std::filesystem::path> dirs;
    RwLock<FaceList> faces;
    RwLock<std::unordered_map<std::uint32_t, std::shared_ptr<const FaceList>>> scopes;
    Locked<std::unordered_map<std::string, DocumentFileEntry>> document_files;
    RwLock<std::map<std::pair<std::uint32_t, std::string>, std::shared_ptr<FontFace>>> instances;
    Locked<std::unordered_map<std::uint64_t, std::shared_ptr<const Outline>>> outlines;
    RwLock<std::vector<CatalogEntry>> catalog;
    std::once_flag catalog_ready;
    Locked<OnDemand> on_demand;
    bool load_on_demand = true;
    UnusedFiles unused_files;

    // The loaded faces by family; written only together with `faces`, under its lock.
    RwLock<FaceIndex> family_index;

private:
    explicit FontDb(std::vector<std::filesystem::path> dirs);
    // The characters some catalogued file maps (the union of `catalog_coverage`), and which of
    // SYSTEM_FALLBACK_FAMILIES the catalogue lists: settled once per catalogue.
    struct FallbackPlan {
        FileCoverage any_file;
        std::vector<std::string_view> listed;
    };
    const FallbackPlan& fallback_plan();
    std::once_flag plan_ready_;
    FallbackPlan plan_;
    std::atomic<bool> catalog_done_{false};
    std::once_flag coverage_ready_;
    std::vector<FileCoverage> coverage_;
};

// Whether `faces` holds a face with this family and style (ASCII letters compared without case).
bool has_face(const FaceList& faces, std::string_view family, std::string_view style);

// The name table's text for `name_ids[0]`, else for `name_ids[1]`: the en-US entry, else an "en"
// one, else the first; empty texts count as missing. Names are repaired where they enter: an
// unpaired UTF-16 surrogate becomes U+FFFD (Macintosh Roman always decodes). `font` is a font file and `index` the face
// in it.
std::optional<std::string> name(std::span<const std::uint8_t> font, std::uint32_t index,
                                std::array<std::uint16_t, 2> name_ids);
// The text of each of `name_ids` as `name` picks it (nothing for a missing or empty one), reading
// the name table once for all of them.
std::vector<std::optional<std::string>> names(std::span<const std::uint8_t> font, std::uint32_t index,
                                              std::span<const std::uint16_t> name_ids);
// (family, style) from name IDs 16/1 and 17/2; no family means no names; no style is "Regular".
std::optional<std::pair<std::string, std::string>> face_names(std::span<const std::uint8_t> font, std::uint32_t index);

// One face a font file offers.
struct FaceEntry {
    std::uint32_t index = 0;
    std::string family;
    std::string style;
    std::vector<Variation> variations;
    friend bool operator==(const FaceEntry&, const FaceEntry&) = default;
};
// Most faces taken from one file: a crafted file could otherwise offer millions.
inline constexpr std::size_t MAX_FACES_PER_FILE = 4096;
// The faces of a font file or collection: one per member, or one per distinctly named instance of
// a variable font; at most MAX_FACES_PER_FILE, the rest dropped with a warning in the log
// (logger "brivane_fonts"). Time is linear in the instances and name records.
std::vector<FaceEntry> enumerate_faces(std::span<const std::uint8_t> bytes);

// Builds one face; nullptr when the font cannot be read at `index`.
std::shared_ptr<FontFace> make_face(FontBytes data, FontSource source, std::uint32_t index, std::string family,
                                    std::string style, std::vector<Variation> variations);

// The outline of a glyph, made afresh (empty when the glyph has none).
Outline font_outline(const FontFace& face, GlyphId glyph);

// The face used when nothing else is: the compiled-in Source Sans 3 Regular, a face of its own.
std::shared_ptr<FontFace> last_resort_face();
// The families per-character fallback tries for Japanese text, in order.
const std::vector<std::string>& japanese_chain();

// Per-character fallback's chains of family names, and the families its catalogue stage loads
// first (the last eight are symbol and emoji families). Names of macOS, Windows and common free
// fonts: a system lacking them simply finds fewer.
extern const std::vector<std::string> KOREAN_CHAIN;
extern const std::vector<std::string> SIMPLIFIED_CHINESE_CHAIN;
extern const std::vector<std::string> TRADITIONAL_CHINESE_CHAIN;
extern const std::array<std::string_view, 25> SYSTEM_FALLBACK_FAMILIES;
// The chain for a character of a run tagged `lang` ("ja", "zh-Hant"...); empty when it has none.
std::span<const std::string> fallback_chain(char32_t ch, std::optional<std::string_view> lang);

// The system font folders the global database scans.
std::vector<std::filesystem::path> system_font_dirs();

}  // namespace brivane::fonts
