/*
 * Turns user-written export settings into values and back into text: PDF version names, the print
 * or archive standard, and page ranges. The version lookups share one table, so a name and its
 * number come from the same row. Range parsing works on 1-based page numbers and returns 0-based
 * indexes, and its failures carry a kind plus a page or text from which the error message is built
 * on request.
 */
#include "pdf/options.h"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "json/utf8.h"

namespace brivane::pdf {

namespace {

struct VersionRow {
    std::string_view name;
    std::string_view number;
};

// Rows stand in the order of the Version enumerators, since row() indexes by the enum's value; a
// new version needs its row at the same position.
constexpr std::array<VersionRow, 5> VERSIONS = {{
    {"PDF 1.4", "1.4"},
    {"PDF 1.5", "1.5"},
    {"PDF 1.6", "1.6"},
    {"PDF 1.7", "1.7"},
    {"PDF 2.0", "2.0"},
}};

const VersionRow& row(Version v) {
    const auto i = static_cast<std::size_t>(v);
    // A value outside the table falls back to index 3, the PDF 1.7 row.
    return VERSIONS[i < VERSIONS.size() ? i : 3];
}


// An optional "+" and one or more ASCII digits, fitting 64 bits.
std::optional<std::uint64_t> page_number(std::string_view s) {
    // std::from_chars takes no leading plus, so one is removed here; "++5" still fails the digit
    // check.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large for 64 bits sets ec and is rejected rather than wrapped.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string_view version_name(Version version) { return row(version).name; }
std::string_view version_number(Version version) { return row(version).number; }

namespace standard {

// Matches on lowercased ASCII letters and digits alone, so "PDF/X-4:2008" becomes "pdfx42008" and
// gives X4. Text with none of these, such as "" or "-", means None, while an unknown name gives
// nullopt.
std::optional<Standard> parse(std::string_view text) {
    std::string k;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') k.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) k.push_back(c);
    }
    if (k.empty() || k == "none") return Standard::None;
    if (k == "x4" || k == "pdfx4" || k == "pdfx42008" || k == "pdfx42010") return Standard::X4;
    if (k == "a2b" || k == "pdfa2b") return Standard::A2b;
    return std::nullopt;
}

Version version(Standard s) { return s == Standard::X4 ? Version::V1_6 : Version::V1_7; }

}  // namespace standard

std::string PdfError::message() const {
    switch (kind) {
        case Kind::NothingToExport: return "nothing to export (no pages selected)";
        case Kind::PageMissing: return fmt::format("page {} does not exist", page);
        case Kind::BadRange: return fmt::format("bad page range `{}`", text);
        case Kind::Writer: return fmt::format("PDF writer error: {}", text);
        case Kind::NotPdfx4: return fmt::format("the file can't be PDF/X-4: {}", text);
    }
    return text;
}

std::expected<std::vector<std::size_t>, PdfError> parse_page_range(std::string_view text, std::size_t count) {
    const std::string_view trimmed = json::utf8::trim(text);
    std::vector<std::size_t> out;
    if (trimmed.empty() || json::utf8::equal_ascii_nocase(trimmed, "all")) {
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) out.push_back(i);
        return out;
    }
    // The error quotes the caller's whole text, not the piece that failed.
    auto bad = [&] { return std::unexpected(PdfError::bad_range(std::string(text))); };
    // Membership by flag rather than by scanning the list, so "1-100000" stays linear.
    std::vector<bool> listed(count, false);
    for (const std::string_view piece : json::utf8::pieces(trimmed, ',')) {
        std::optional<std::uint64_t> first;
        std::optional<std::uint64_t> last;
        if (const std::size_t dash = piece.find('-'); dash != std::string_view::npos) {
            const std::string_view a = json::utf8::trim(piece.substr(0, dash));
            const std::string_view b = json::utf8::trim(piece.substr(dash + 1));
            // An open end takes the document's limit: with 6 pages, "-3" is 1 to 3 and "4-" is 4
            // to 6.
            first = a.empty() ? std::optional<std::uint64_t>(1) : page_number(a);
            last = b.empty() ? std::optional<std::uint64_t>(count) : page_number(b);
        } else {
            first = last = page_number(piece);
        }
        // With 3 pages, "5-" becomes 5 to 3 and is a bad range, whereas "5" reports page 5 as
        // missing.
        if (!first || !last || *first == 0 || *first > *last) return bad();
        for (std::uint64_t page = *first;; ++page) {
            // Checked before the flag is indexed, and it also ends a huge range at the first page
            // past the count.
            if (page > count) return std::unexpected(PdfError::page_missing(page));
            if (!listed[page - 1]) {
                listed[page - 1] = true;
                // Pages keep the order first written, without repeats: "3,1-4" gives 2, 0, 1, 3.
                out.push_back(static_cast<std::size_t>(page - 1));
            }
            if (page == *last) break;
        }
    }
    return out;
}

}  // namespace brivane::pdf
