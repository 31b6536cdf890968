/*
 * Supplies a document's text variables: the default set, their JSON form and the text each one
 * shows. `value` picks a variable by index, computes its core text by kind, and wraps that in the
 * variable's `before` and `after`. The date kinds pass through format_date with the document's
 * language tag, while page numbers are named by a callback, which Document::variable_value binds
 * to the document's own page_name. In JSON, the kind's tag and payload lie in the same object as
 * the variable's own keys, so reader and writer share one table of kind names.
 */
#include "doc/vars.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "doc/calendar.h"
#include "doc/document.h"
#include "doc/language.h"
#include "json/tagged.h"

namespace brivane::doc {

TextVariable TextVariable::new_(std::string name, VarKind kind) {
    return TextVariable{std::move(name), std::move(kind), {}, {}};
}

namespace vars {

// Names and date patterns both go through generated_text, so `tag` can change the order of a date
// as well as its words.
std::vector<TextVariable> defaults(std::string_view tag) {
    using K = VarKind;
    const auto text = [&](std::string_view english) { return std::string(generated_text(tag, english)); };
    return {
        TextVariable::new_(text("Chapter Number"), {K::ChapterNumber{}}),
        TextVariable::new_(text("Creation Date"), {K::CreationDate{text("MM/dd/yy")}}),
        TextVariable::new_(text("File Name"), {K::FileName{false}}),
        TextVariable::new_(text("Last Page Number"), {K::LastPageNumber{false}}),
        TextVariable::new_(text("Modification Date"), {K::ModificationDate{text("MMMM d, yyyy h:mm aa")}}),
        TextVariable::new_(text("Output Date"), {K::OutputDate{text("MM/dd/yy")}}),
        TextVariable::new_(text("Running Header"), {K::RunningHeader{"[Basic Paragraph]", Use::FirstOnPage, false}}),
    };
}

namespace {

// Keeps the last two digits only: 7 gives 07 and 1970 would give 70.
void two_digits(std::string& out, unsigned v) {
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

// "-" for a negative year, then its magnitude with at least four digits.
void padded_year(std::string& out, int64_t year) {
    // Negating in unsigned arithmetic keeps the smallest int64_t from overflowing. Year -44 has
    // magnitude 44 and comes out as -0044.
    uint64_t magnitude = year < 0 ? 0 - static_cast<uint64_t>(year) : static_cast<uint64_t>(year);
    if (year < 0) out.push_back('-');
    const std::string digits = std::to_string(magnitude);
    if (digits.size() < 4) out.append(4 - digits.size(), '0');
    out += digits;
}

}  // namespace

// Applies no time zone: `seconds` is split into days and time of day as it stands. Text put in for
// a token goes straight to `out` and is not scanned again, so letters in a month name are never
// taken for tokens.
std::string format_date(int64_t seconds, std::string_view pattern, std::string_view tag) {
    int64_t days = seconds / 86400;
    int64_t time = seconds % 86400;
    // Division truncates toward zero, so a negative time borrows a day: -1 gives day 0 and time
    // -1, corrected to day -1 and time 86399, which is 23:59.
    if (time < 0) {
        time += 86400;
        --days;
    }
    const Civil date = civil_from_days(days);
    const auto hour = static_cast<unsigned>(time / 3600);
    const auto minute = static_cast<unsigned>(time % 3600 / 60);
    const DateWords& words = date_words(tag);
    const std::string_view month_name = words.months[date.month - 1];
    const std::string_view short_name = words.short_months[date.month - 1];

    std::string out;
    out.reserve(pattern.size() + 16);
    size_t i = 0;
    // Moves `i` past the token only on a match, so a failed try leaves the position for the next
    // one.
    auto take = [&](std::string_view token) {
        if (!pattern.substr(i).starts_with(token)) return false;
        i += token.size();
        return true;
    };
    while (i < pattern.size()) {
        // Longer tokens must be tried before their own prefixes: with "M" first, "MMMM" would
        // print the month number four times. The added 100 keeps the two-digit year from going
        // negative: year -1 gives 99. For "h", hours 0 and 12 both print 12, and 13 prints 1.
        if (take("yyyy")) padded_year(out, date.year);
        else if (take("yy")) two_digits(out, static_cast<unsigned>((date.year % 100 + 100) % 100));
        else if (take("MMMM")) out += month_name;
        else if (take("MMM")) out += short_name;
        else if (take("MM")) two_digits(out, date.month);
        else if (take("M")) out += std::to_string(date.month);
        else if (take("dd")) two_digits(out, date.day);
        else if (take("d")) out += std::to_string(date.day);
        else if (take("HH")) two_digits(out, hour);
        else if (take("H")) out += std::to_string(hour);
        else if (take("h")) out += std::to_string(hour % 12 == 0 ? 12 : hour % 12);
        else if (take("mm")) two_digits(out, minute);
        else if (take("aa")) out += hour < 12 ? words.am : words.pm;
        else {
            // One whole character, so that a multi-byte sequence is never split.
            size_t next = i + 1;
            while (next < pattern.size() && (static_cast<unsigned char>(pattern[next]) & 0xC0) == 0x80) ++next;
            // Anything that is no token, such as "/" or a comma, is copied as it is; `next` is at
            // least i + 1, so the loop always advances.
            out.append(pattern, i, next - i);
            i = next;
        }
    }
    return out;
}

}  // namespace vars

}  // namespace brivane::doc

namespace brivane::json {

namespace {

using doc::TextVariable;
using doc::Use;

// Indexed by the value of Use in both directions, so the order must follow the enumerators.
constexpr std::string_view USE_NAMES[] = {"firstOnPage", "lastOnPage"};

// The writer picks an entry by the index of the alternative held in VarKind, so the order here
// must match the order of those alternatives.
constexpr Variant KIND_VARIANTS[] = {
    {"custom", true, "Custom"},
    {"lastPageNumber", true, "LastPageNumber"},
    {"chapterNumber", true, "ChapterNumber"},
    {"fileName", true, "FileName"},
    {"creationDate", true, "CreationDate"},
    {"modificationDate", true, "ModificationDate"},
    {"outputDate", true, "OutputDate"},
    {"runningHeader", true, "RunningHeader"},
};
constexpr Internal KIND_FORM{"VarKind", "type", KIND_VARIANTS};

}  // namespace

// Names match exactly, case included; `out` is left alone on an error.
Status UseCodec::read(const Value& v, Use& out, ReadMode) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "enum Use"));
    const auto& name = v.get_ref<const std::string&>();
    for (size_t i = 0; i < std::size(USE_NAMES); ++i) {
        if (USE_NAMES[i] == name) {
            out = static_cast<Use>(i);
            return {};
        }
    }
    return std::unexpected(unknown_variant(name, USE_NAMES));
}

void UseCodec::write(Use u, Sink& s) { s.string(USE_NAMES[static_cast<size_t>(u)]); }

// The variable's own keys are read as they come in key order; the kind then reads "type" and
// its payload from the same object, ignoring the variable's keys. "type" may be the kind's
// position, as the buffered form allows.
Status Codec<TextVariable>::read(const Value& v, TextVariable& out, ReadMode mode) {
    // Everything is read into `r` and moved to `out` at the end, so a failed read leaves `out`
    // unchanged.
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct TextVariable"));
    TextVariable r;
    bool named = false;
    // An absent "before" or "after" is no error and stays empty, which is what the writer relies
    // on when it omits them.
    for (auto [key, field] : {std::pair{"after", &r.after}, {"before", &r.before}, {"name", &r.name}}) {
        auto it = v.find(key);
        if (it == v.end()) continue;
        if (auto st = Codec<std::string>::read(*it, *field, mode); !st) return st;
        if (field == &r.name) named = true;
    }
    // Tracked by a flag and not by an empty string, so a name that is present but empty is
    // accepted.
    if (!named) return std::unexpected(missing_field("name"));
    ReadMode kind_mode = mode;
    kind_mode.buffered = true;
    if (auto st = read_tagged_records(v, KIND_FORM, kind_mode, r.kind.value); !st) return st;
    out = std::move(r);
    return {};
}

void Codec<TextVariable>::write(const TextVariable& x, Sink& s) {
    s.begin_object();
    s.key("name");
    s.string(x.name);
    s.key(KIND_FORM.tag);
    s.string(KIND_VARIANTS[x.kind.value.index()].name);
    // Writes the payload's fields into the object already open, beside "name" and "type", where
    // the reader looks for them.
    std::visit([&]<class T>(const T& kind) { RecordInfo<T>::write_fields(kind, s); }, x.kind.value);
    if (!x.before.empty()) {
        s.key("before");
        s.string(x.before);
    }
    if (!x.after.empty()) {
        s.key("after");
        s.string(x.after);
    }
    s.end_object();
}

}  // namespace brivane::json

namespace brivane::doc::vars {

namespace {

// Joins the lambdas into one overload set for std::visit; as none of those used below is generic,
// a new kind without its own lambda does not compile.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

// Seconds since 1970 on the system clock, the fraction dropped; 0 before 1970.
int64_t now_seconds() {
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return std::max<int64_t>(since.count(), 0);
}

}  // namespace

// Gives nullopt for an index out of range and for a running header, whose text is not worked out
// here. `page` matters only to a last page number limited to its section.
std::optional<std::string> value(const Document& doc, size_t index, std::optional<size_t> page,
                                 const std::function<std::string(size_t)>& page_name) {
    if (index >= doc.textVariables.size()) return std::nullopt;
    const TextVariable& var = doc.textVariables[index];
    using K = VarKind;
    std::optional<std::string> value = std::visit(
        Overload{
            [](const K::Custom& k) -> std::optional<std::string> { return k.text; },
            [&](const K::LastPageNumber& k) -> std::optional<std::string> {
                size_t pages = 0;
                for (const auto& spread : doc.spreads) pages += spread->pages.size();
                if (pages == 0) return std::nullopt;  // "" without before and after
                size_t last = pages - 1;
                if (k.section) {
                    // The section's last page is the one before the nearest section start after
                    // `p`. With 10 pages, starts at 0, 4 and 7 and page 5, only 7 lies after it,
                    // so `last` goes from 9 to 6. Sections may come in any order, and with no page
                    // given the first page is used.
                    const size_t p = page.value_or(0);
                    for (const Section& s : doc.sections)
                        if (s.start > p && s.start - 1 < last) last = static_cast<size_t>(s.start - 1);
                }
                return page_name(last);
            },
            [&](const K::ChapterNumber&) -> std::optional<std::string> {
                // An unset chapter number of 0 shows as 1.
                return std::to_string(doc.settings->chapterNumber == 0 ? 1 : doc.settings->chapterNumber);
            },
            [&](const K::FileName& k) -> std::optional<std::string> {
                // The file's own name, without its extension unless asked; a document never
                // saved has only its title, and no extension.
                if (doc.fileName.empty()) return doc.title;
                if (k.extension) return doc.fileName;
                // Only the last extension goes: "report.v2.pdf" gives "report.v2". A name whose
                // only dot comes first, such as ".notes", is kept whole.
                const size_t dot = doc.fileName.rfind('.');
                return dot == std::string::npos || dot == 0 ? doc.fileName : doc.fileName.substr(0, dot);
            },
            [&](const K::CreationDate& k) -> std::optional<std::string> {
                return format_date(doc.created, k.format, document_language_tag(doc));
            },
            [&](const K::ModificationDate& k) -> std::optional<std::string> {
                // Without a positive modification time, the creation time stands in.
                return format_date(doc.modified > 0 ? doc.modified : doc.created, k.format, document_language_tag(doc));
            },
            [&](const K::OutputDate& k) -> std::optional<std::string> {
                // Reads the clock on each call, so the result can differ from one call to the
                // next.
                return format_date(now_seconds(), k.format, document_language_tag(doc));
            },
            [](const K::RunningHeader&) -> std::optional<std::string> { return std::nullopt; },
        },
        var.kind.value);
    // Two kinds can arrive here without a value; a last page number in a document with no pages
    // becomes an empty text, while a running header stays nullopt.
    if (!value) {
        if (std::holds_alternative<K::LastPageNumber>(var.kind.value)) return std::string();
        return std::nullopt;
    }
    // An empty core text still gets its surroundings: a custom variable with no text shows
    // `before` directly followed by `after`.
    return var.before + *value + var.after;
}

}  // namespace brivane::doc::vars

namespace brivane::doc {

std::optional<std::string> Document::variable_value(std::size_t index, std::optional<std::size_t> page) const {
    return vars::value(*this, index, page, [this](std::size_t i) { return page_name(i); });
}

}  // namespace brivane::doc
