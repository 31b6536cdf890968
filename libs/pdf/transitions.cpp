/*
 * Adds entries to the pages and the catalog of a finished PDF by an incremental update. The input
 * bytes stay in front untouched, new copies of the changed objects follow, and a new
 * cross-reference table whose /Prev leads back to the old one closes the file. Index finds objects
 * by following the chain of classic tables from the last startxref, or by searching the text for
 * headers when the chain can't be read. Update owns such an index, gathers new objects in the
 * order they are appended and is used up by finish. A dictionary is changed as text, by inserting
 * before its last closing brackets. Unreadable input ends in an empty optional, so no half-made
 * file is returned.
 */
#include "pdf/transitions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <unordered_set>

#include <fmt/format.h>

#include "doc/page.h"
#include "doc/settings.h"
#include "json/utf8.h"

namespace brivane::pdf::transitions {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The whole view must be one number: "12" gives 12, while "", "12a", "-1" and values beyond 64
// bits give none. page_objects relies on this to drop the "R" of a reference.
std::optional<std::uint64_t> parse_u64(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return v;
}

// How far the chain reader looks for the end of one trailer dictionary.
constexpr std::size_t TRAILER_WINDOW = 64 * 1024;
// At most this many sections in one chain (real files have a handful).
constexpr std::size_t MAX_SECTIONS = 4096;

// A cursor over one classic cross-reference section.
struct Cursor {
    std::string_view text;
    // Stays at or below text.size(): each advance follows a match or a length check. The substr
    // calls rely on it, as they throw for a start beyond the end.
    std::size_t pos = 0;

    void skip_space() {
        while (pos < text.size() && is_space(text[pos])) ++pos;
    }
    // The run of digits here, or none when it is empty or exceeds 64 bits.
    std::optional<std::uint64_t> number() {
        skip_space();
        const std::size_t start = pos;
        std::uint64_t v = 0;
        bool overflow = false;
        for (; pos < text.size() && is_digit(text[pos]); ++pos) {
            const auto d = static_cast<std::uint64_t>(text[pos] - '0');
            // True exactly when v * 10 + d would not fit in 64 bits. The loop still runs on to the
            // last digit, so the cursor ends behind the number even when it is rejected.
            if (v > (UINT64_MAX - d) / 10) overflow = true;
            v = v * 10 + d;
        }
        if (pos == start || overflow) return std::nullopt;
        return v;
    }
    // Advances past the word only on a match. A failed try skips white space alone, so the caller
    // can read a number from the same place next, as the subsection loop in Index does.
    bool keyword(std::string_view word) {
        skip_space();
        if (text.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    }
};

}  // namespace

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_space(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A start equal to the length is allowed and finds nothing; one beyond it, or an empty needle,
// gives none as well.
std::optional<std::size_t> find(ByteView bytes, std::string_view needle, std::size_t start) {
    const std::string_view text = as_text(bytes);
    if (needle.empty() || start > text.size()) return std::nullopt;
    const std::size_t p = text.find(needle, start);
    if (p == std::string_view::npos) return std::nullopt;
    return p;
}

std::optional<std::size_t> rfind(ByteView bytes, std::string_view needle) {
    if (needle.empty()) return std::nullopt;
    const std::size_t p = as_text(bytes).rfind(needle);
    if (p == std::string_view::npos) return std::nullopt;
    return p;
}

// Looks at the first occurrence of the key only and wants digits after optional white space. On
// "/Root 12 0 R" it gives 12, so for a reference the result is the object number. A key followed
// by anything else gives none.
std::optional<std::uint64_t> int_after(std::string_view text, std::string_view key) {
    std::size_t p = text.find(key);
    if (key.empty() || p == std::string_view::npos) return std::nullopt;
    p += key.size();
    while (p < text.size() && is_space(text[p])) ++p;
    const std::size_t start = p;
    while (p < text.size() && is_digit(text[p])) ++p;
    return parse_u64(text.substr(start, p - start));
}

std::optional<TrailerValues> last_trailer(ByteView bytes) {
    if (bytes.size() < 7) return std::nullopt;
    const auto at = rfind(bytes, "trailer");
    if (!at) return std::nullopt;
    // The text starts at the keyword and is a separate string, so positions found in it are not
    // file offsets. Only values are taken out of it.
    const std::string text = json::utf8::repair(as_text(bytes).substr(*at));
    TrailerValues t;
    const auto size = int_after(text, "/Size");
    const auto root = int_after(text, "/Root");
    // The number behind startxref is the offset of the input's newest table. It becomes the /Prev
    // of the next update, so the dictionary's own /Prev isn't read here.
    const auto prev = int_after(text, "startxref");
    if (!size || !root || !prev) return std::nullopt;
    t.size = *size;
    t.root = *root;
    t.prev = *prev;
    t.info = int_after(text, "/Info");
    if (const std::size_t id = text.find("/ID"); id != std::string::npos) {
        if (const std::size_t close = text.find(']', id); close != std::string::npos) {
            // Copied into the next trailer as it stands, so it may hold nothing that reads as a
            // key there: an ID is two strings, and a "/Prev" inside a damaged one would
            // otherwise point the next update at the wrong table.
            // Only the usual form is carried: hexadecimal strings and white space.
            const std::string_view value = std::string_view(text).substr(id + 3, close - id - 3);
            // With "/ID[<AB><CD>]" the value tested is "[<AB><CD>" and the text kept runs from
            // "/ID" through "]". Literal strings in parentheses fail the test, and the update is
            // then written without an ID. The cast is needed because isxdigit is undefined for
            // negative char values.
            const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
                return is_space(c) || c == '[' || c == '<' || c == '>' || std::isxdigit(static_cast<unsigned char>(c));
            });
            if (plain) t.id_text = text.substr(id, close + 1 - id);
        }
    }
    return t;
}

namespace {

// A classic table's entry as writers write it, "0000001234 00000 n": the offset, the generation
// and the type, read without the general cursor; false when the entry is laid out otherwise.
bool fixed_entry(std::string_view text, std::size_t pos, std::uint64_t& offset, std::uint64_t& gen, char& type) {
    // Eighteen bytes are ten digits, a space, five digits, a space and the type; the line end is
    // not counted. The subtraction needs pos to be at most text.size(). A false return may leave
    // offset and gen half filled, so the caller must set them again.
    if (text.size() - pos < 18 || text[pos + 10] != ' ' || text[pos + 16] != ' ') return false;
    offset = 0;
    gen = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        if (!is_digit(text[pos + i])) return false;
        offset = offset * 10 + static_cast<std::uint64_t>(text[pos + i] - '0');
    }
    for (std::size_t i = 11; i < 16; ++i) {
        if (!is_digit(text[pos + i])) return false;
        gen = gen * 10 + static_cast<std::uint64_t>(text[pos + i] - '0');
    }
    type = text[pos + 17];
    return true;
}

}  // namespace

// Stores offset + 1, which keeps 0 free to mean "no entry seen", so an object at offset 0 is
// stored as 1. A free entry is stored as FREE rather than skipped: it must hide the offset an
// older section still gives for that number. In a 2,000-byte file that claims /Size 1000000, the
// dense part has 101 slots, and numbers from 101 up go to the sparse map.
void Index::note(std::uint64_t num, std::optional<std::size_t> offset) {
    // The newest section is read first: the first entry seen for a number wins.
    const std::uint64_t value = offset ? *offset + 1 : FREE;
    if (num < dense_.size()) {
        if (dense_[num] == 0) dense_[num] = value;
        return;
    }
    sparse_.try_emplace(num, value);
}

Index::Index(ByteView bytes) : bytes_(bytes) {
    const std::string_view text = as_text(bytes);
    const auto sx = rfind(bytes, "startxref");
    if (!sx) return;
    auto off = int_after(text.substr(*sx), "startxref");
    // Object numbers are dense in real files; a table cannot list more objects than it has
    // 20-byte entries, which bounds the dense part by the file's length.
    if (const auto at = rfind(bytes, "trailer"))
        if (const auto size = int_after(text.substr(*at), "/Size"))
            dense_.assign(std::min(*size, text.size() / 20 + 1), 0);
    // Section offsets already visited. A /Prev leading back to one of them would otherwise keep
    // the loop running forever.
    std::unordered_set<std::uint64_t> seen;
    std::size_t entries = 0;
    // Drops what was read so far, since a partly read chain could give old offsets for objects
    // that a newer section moved. As chained_ is set only after the loop, lookups then go to the
    // text search.
    auto fail = [&] {
        dense_.clear();
        sparse_.clear();
    };
    while (off) {
        if (*off >= text.size() || !seen.insert(*off).second || seen.size() > MAX_SECTIONS) {
            fail();
            return;
        }
        Cursor c{text, static_cast<std::size_t>(*off)};
        if (text.substr(c.pos, 4) != "xref") {
            fail();
            return;
        }
        c.pos += 4;
        // A section may hold several subsections, each starting with its first object number and
        // its count. At the end of the text neither the keyword nor a number is found, so the loop
        // ends in failure instead of spinning.
        while (!c.keyword("trailer")) {
            const auto first = c.number();
            const auto count = c.number();
            if (!first || !count) {
                fail();
                return;
            }
            for (std::uint64_t i = 0; i < *count; ++i) {
                std::uint64_t at = 0, gen = 0;
                char type = 0;
                c.skip_space();
                if (c.pos < text.size() && fixed_entry(text, c.pos, at, gen, type)) {
                    // The line end is left for the next skip_space, so entries closed by one or by
                    // two white-space bytes both work.
                    c.pos += 18;
                } else {
                    const auto a = c.number();
                    const auto g = c.number();
                    c.skip_space();
                    if (!a || !g || c.pos >= text.size()) {
                        fail();
                        return;
                    }
                    // Overwrites whatever the fixed-layout attempt left in at and gen.
                    at = *a;
                    gen = *g;
                    type = text[c.pos++];
                }
                if (type != 'n' && type != 'f') {
                    fail();
                    return;
                }
                // Each entry takes several bytes, so a count beyond the file's length is a lie.
                if (++entries > text.size()) {
                    fail();
                    return;
                }
                // The sum can wrap when first is close to the 64-bit limit, which the next test
                // catches. Below, only an 'n' entry of generation 0 gets an offset, because
                // lookups compare against "N 0 obj"; other entries are noted as free.
                const std::uint64_t num = *first + i;
                if (num < *first) {
                    fail();
                    return;
                }
                // An offset beyond the file is kept as its end, where the lookup finds no header.
                if (type == 'n' && gen == 0)
                    note(num, static_cast<std::size_t>(std::min<std::uint64_t>(at, text.size())));
                else note(num, std::nullopt);
            }
        }
        std::string_view dict = text.substr(c.pos, TRAILER_WINDOW);
        // In an updated file the older sections usually stand before newer ones, so the window may
        // run on into a later trailer. Cutting at startxref keeps that trailer's /Prev from being
        // read as this section's.
        if (const std::size_t end = dict.find("startxref"); end != std::string_view::npos) dict = dict.substr(0, end);
        // No /Prev means this is the oldest section, and the loop ends normally.
        off = int_after(dict, "/Prev");
    }
    chained_ = true;
}

// Takes the last match, because updates append newer copies at the end. The line feed in front
// keeps object 12 from matching inside "112 0 obj". It scans the file on each call, so it is the
// slow way.
std::optional<Body> Index::search(std::uint64_t num) const {
    const std::string header = fmt::format("\n{} 0 obj", num);
    const auto at = rfind(bytes_, header);
    if (!at) return std::nullopt;
    const std::size_t begin = *at + header.size();
    const auto end = find(bytes_, "endobj", begin);
    if (!end) return std::nullopt;
    return Body{begin, *end};
}

std::optional<Body> Index::object(std::uint64_t num) const {
    if (!chained_) return search(num);
    std::uint64_t value = 0;
    if (num < dense_.size()) {
        value = dense_[num];
    } else if (const auto it = sparse_.find(num); it != sparse_.end()) {
        value = it->second;
    }
    // A free or unlisted object is missing, and no search is made: the text may still hold a
    // deleted copy that a search would bring back.
    if (value == 0 || value == FREE) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(value - 1);
    // Room for the 20 digits of the largest 64-bit number and the 7 characters of the tail.
    char header[32];
    const auto [end_num, ec] = std::to_chars(header, header + 20, num);
    const std::string_view tail = " 0 obj";
    std::copy(tail.begin(), tail.end(), end_num);
    const std::string_view head(header, static_cast<std::size_t>(end_num - header) + tail.size());
    const std::string_view text = as_text(bytes_);
    // The table is believed only if the header really stands at that offset, at the start of a
    // line. For object 7 at offset 120 the stored value is 121, byte 119 must be a line feed, "7 0
    // obj" must follow, and the body begins at 127. Testing for 0 first keeps at - 1 inside the
    // text.
    if (at == 0 || at >= text.size() || text[at - 1] != '\n' || text.substr(at, head.size()) != head)
        return search(num);  // the table is wrong about this object
    const std::size_t begin = at + head.size();
    const auto end = find(bytes_, "endobj", begin);
    if (!end) return std::nullopt;
    return Body{begin, *end};
}

// The view points into the bytes the index was built over, so those must outlive it. It runs from
// just behind "obj" up to "endobj", white space at both ends included.
std::optional<std::string_view> Index::body(std::uint64_t num) const {
    const auto b = object(num);
    if (!b) return std::nullopt;
    return as_text(bytes_).substr(b->begin, b->end - b->begin);
}

// Builds a whole index for one lookup; for several lookups keep an Index.
std::optional<Body> object(ByteView bytes, std::uint64_t num) { return Index(bytes).object(num); }

// Goes from the catalog through /Pages to the /Kids array of that node and gives the object
// numbers listed there, in array order. That order is what ties position i of a PageEntries list
// to a page.
std::optional<std::vector<std::uint64_t>> page_objects(const Index& index, std::uint64_t catalog) {
    const auto cat = index.body(catalog);
    if (!cat) return std::nullopt;
    const auto pages = int_after(*cat, "/Pages");
    if (!pages) return std::nullopt;
    const auto node = index.body(*pages);
    if (!node) return std::nullopt;
    const std::size_t kids = node->find("/Kids");
    if (kids == std::string_view::npos) return std::nullopt;
    const std::size_t open = node->find('[', kids);
    const std::size_t close = node->find(']', kids);
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    const std::string_view array = node->substr(open + 1, close - open - 1);
    std::vector<std::uint64_t> numbers;
    std::size_t p = 0;
    while (p < array.size()) {
        while (p < array.size() && is_space(array[p])) ++p;
        const std::size_t start = p;
        while (p < array.size() && !is_space(array[p])) ++p;
        // For "3 0 R 5 0 R" the numbers kept are 3, 0, 5, 0, as "R" doesn't parse. The loop below
        // then takes the first of each pair, giving 3 and 5; an unpaired number at the end is
        // dropped.
        if (const auto n = parse_u64(array.substr(start, p - start))) numbers.push_back(*n);
    }
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) out.push_back(numbers[i]);
    return out;
}

std::optional<std::vector<std::uint64_t>> page_objects(ByteView bytes, std::uint64_t catalog) {
    return page_objects(Index(bytes), catalog);
}

// Inserts before the last ">>", the one closing the outermost dictionary, so entries go behind the
// existing ones. The white space around the dictionary is kept, which append_verbatim needs since
// it adds none of its own.
std::optional<std::string> splice_verbatim(std::string_view body, std::string_view entries) {
    const std::size_t at = body.rfind(">>");
    if (at == std::string_view::npos) return std::nullopt;
    std::string out;
    out.reserve(body.size() + entries.size());
    out.append(body.substr(0, at)).append(entries).append(body.substr(at));
    return out;
}

// Also drops the white space before the closing brackets: "\n<</A 1 >>\n" with "/B 2" becomes
// "<</A 1/B 2>>". The entries must therefore begin with a delimiter such as "/", or they would run
// into the last value. The line feeds lost here are supplied by append.
std::optional<std::string> splice_trimmed(std::string_view body, std::string_view entries) {
    const std::size_t at = body.rfind(">>");
    if (at == std::string_view::npos) return std::nullopt;
    std::string out;
    out.append(trim_space(body.substr(0, at))).append(entries).append(trim_space(body.substr(at)));
    return out;
}

// A line feed is put between input and update when the input lacks one, because lookups accept a
// header only at the start of a line. The info number is read from the member, as the parameter
// has been moved from by then; trailer_ must stay declared before info_.
Update::Update(ByteView input, TrailerValues trailer)
    : trailer_(std::move(trailer)),
      index_(input),
      input_(input),
      line_feed_(input.empty() || input.back() != '\n'),
      info_(trailer_.info) {}

std::optional<Update> Update::begin(ByteView input) {
    auto t = last_trailer(input);
    if (!t) return std::nullopt;
    return Update(input, std::move(*t));
}

namespace {

void append_number(std::string& out, std::uint64_t n) {
    // Twenty digits hold the largest 64-bit number, so the conversion can't fail.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// "0000001234": ten digits with leading zeros (the caller keeps offsets below 10^10).
void append_offset(std::string& out, std::uint64_t n) {
    char digits[10];
    // Fills from the last digit backwards. A number of eleven digits would silently lose its first
    // one, hence the limit in finish.
    for (int i = 9; i >= 0; --i, n /= 10) digits[i] = static_cast<char>('0' + n % 10);
    out.append(digits, sizeof digits);
}

}  // namespace

void Update::put_object(std::uint64_t num, std::string_view separator, std::string_view body, std::string_view tail) {
    // The offset is taken before anything is added, so it is that of the first digit of the
    // object's header, as the table needs it.
    record_.emplace_back(num, length());
    append_number(added_, num);
    added_.append(" 0 obj").append(separator).append(body).append(tail);
}

void Update::append(std::uint64_t num, std::string_view content) { put_object(num, "\n", content, "\nendobj\n"); }

void Update::append_verbatim(std::uint64_t num, std::string_view body) { put_object(num, "", body, "endobj\n"); }

std::optional<Bytes> Update::finish(XrefOrder order) && {
    constexpr std::size_t MAX_OFFSET = 9'999'999'999ull;
    const std::size_t xref = length();
    // Every appended object starts before the table, so testing the table's offset covers all of
    // theirs.
    if (xref > MAX_OFFSET) return std::nullopt;
    // Each appended object must read back as itself: a body taken from a damaged file may hold
    // its own header ("\nN 0 obj"), which a reader searching the text for the object (when the
    // cross-reference chain is broken) would take for the newest copy. Such an update is
    // refused rather than written.
    const std::size_t base = input_.size() + (line_feed_ ? 1 : 0);
    // Needs the records still in the order of appending, since each object ends where the next one
    // starts. Sorting must therefore come after this loop.
    for (std::size_t i = 0; i < record_.size(); ++i) {
        const std::size_t start = record_[i].second - base;
        const std::size_t end = i + 1 < record_.size() ? record_[i + 1].second - base : added_.size();
        const std::string_view object = std::string_view(added_).substr(start, end - start);
        const std::string header = fmt::format("{} 0 obj", record_[i].first);
        if (object.substr(header.size()).find("\n" + header) != std::string_view::npos) return std::nullopt;
    }
    if (order == XrefOrder::Sorted) std::stable_sort(record_.begin(), record_.end());
    std::string tail = "xref\n";
    tail.reserve(32 * record_.size() + 256);
    // Each object gets a subsection of its own, so the numbers need not be consecutive or in
    // order. An entry comes to exactly 20 bytes with its line end, the fixed size the format
    // demands.
    for (const auto& [num, offset] : record_) {
        append_number(tail, num);
        tail += " 1\n";
        append_offset(tail, offset);
        tail += " 00000 n\r\n";
    }
    tail += fmt::format("trailer\n<</Size {}/Root {} 0 R", trailer_.size + new_objects_, trailer_.root);
    if (info_) tail += fmt::format("/Info {} 0 R", *info_);
    if (trailer_.id_text) tail += *trailer_.id_text;
    // /Prev leads to the input's newest table, which keeps the objects not rewritten here
    // reachable, while startxref names the table just built.
    tail += fmt::format("/Prev {}>>\nstartxref\n{}\n%%EOF\n", trailer_.prev, xref);
    // The input is copied once, into bytes of the final size.
    Bytes out;
    // The table's offset equals the length of everything before it, so adding the tail gives the
    // exact final size.
    out.reserve(xref + tail.size());
    out.assign(input_.begin(), input_.end());
    if (line_feed_) out.push_back('\n');
    out.insert(out.end(), added_.begin(), added_.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Page and catalog entries

namespace {

bool has_entry(const PageEntries& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.has_value(); });
}

// `add_page_entries`, leaving out the pages whose body `keep` says to leave alone.
template <class Keep>
std::optional<Bytes> rewrite_pages(ByteView bytes, const PageEntries& entries, Keep keep) {
    // With nothing to add, the input is copied back unread, so even bytes without a usable trailer
    // succeed here.
    if (!has_entry(entries)) return Bytes(bytes.begin(), bytes.end());
    auto update = Update::begin(bytes);
    if (!update) return std::nullopt;
    const auto pages = page_objects(update->index(), update->trailer().root);
    if (!pages) return std::nullopt;
    // Entries beyond the last page are ignored, and pages beyond the last entry stay as they are.
    const std::size_t count = std::min(entries.size(), pages->size());
    std::size_t rewritten = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!entries[i]) continue;
        const auto body = update->body((*pages)[i]);
        // One page that can't be read refuses the whole update rather than leaving that page out.
        if (!body) return std::nullopt;
        if (body->find("/Type/Page") == std::string_view::npos && body->find("/Type /Page") == std::string_view::npos)
            return std::nullopt;
        if (keep(*body)) continue;
        const auto spliced = splice_verbatim(*body, *entries[i]);
        if (!spliced) return std::nullopt;
        update->append_verbatim((*pages)[i], *spliced);
        ++rewritten;
    }
    // When keep held back every page, this avoids appending a table without entries.
    if (rewritten == 0) return Bytes(bytes.begin(), bytes.end());
    return std::move(*update).finish(XrefOrder::Append);
}

}  // namespace

std::optional<Bytes> add_page_entries(ByteView bytes, const PageEntries& entries) {
    return rewrite_pages(bytes, entries, [](std::string_view) { return false; });
}

// Unlike pages, the catalog is written in trimmed form through append, which sets it on lines of
// its own. The new copy keeps the old object number, so /Root still points to it.
std::optional<Bytes> add_catalog_entries(ByteView bytes, std::string_view entries) {
    if (entries.empty()) return Bytes(bytes.begin(), bytes.end());
    auto update = Update::begin(bytes);
    if (!update) return std::nullopt;
    const std::uint64_t root = update->trailer().root;
    const auto body = update->body(root);
    if (!body) return std::nullopt;
    const auto spliced = splice_trimmed(*body, entries);
    if (!spliced) return std::nullopt;
    update->append(root, *spliced);
    return std::move(*update).finish(XrefOrder::Append);
}

// Gives one complete /Trans entry, ready for splicing because it starts with "/". A horizontal
// Split of 1.5 seconds becomes "/Trans<</Type/Trans/S/Split/Dm/H/M/I/D 1.50>>". The horizontal
// flag chooses both the dimension and the inward or outward motion, and only Blinds, Box and Split
// use it.
std::string trans_dict(const doc::PageTransition& t) {
    using K = doc::TransitionKind;
    const std::string_view dm = t.horizontal ? "/H" : "/V";
    const std::string_view m = t.horizontal ? "/I" : "/O";
    std::string style;
    switch (t.kind) {
        case K::Blinds: style = fmt::format("/S/Blinds/Dm{}", dm); break;
        case K::Box: style = fmt::format("/S/Box/M{}", m); break;
        // PDF has no comb style, so Glitter stands in for it.
        case K::Comb: style = "/S/Glitter/Di 0"; break;
        case K::Cover: style = "/S/Cover/Di 0"; break;
        case K::Dissolve: style = "/S/Dissolve"; break;
        case K::Fade: style = "/S/Fade"; break;
        case K::Push: style = "/S/Push/Di 0"; break;
        case K::Split: style = fmt::format("/S/Split/Dm{}/M{}", dm, m); break;
        case K::Uncover: style = "/S/Uncover/Di 0"; break;
        case K::Wipe: style = "/S/Wipe/Di 0"; break;
        // /SS is the scale at the small end: inward motion grows the page from 0.01 to full size,
        // and the outward one below shrinks it to 0.01.
        case K::ZoomIn: style = "/S/Fly/M/I/SS 0.01"; break;
        case K::ZoomOut: style = "/S/Fly/M/O/SS 0.01"; break;
    }
    // NaN (which no stored document holds) counts as no time at all.
    const double seconds = t.duration > 0 ? std::min(t.duration, 60.0) : 0.0;
    return fmt::format("/Trans<</Type/Trans{}/D {:.2f}>>", style, seconds);
}

// Positions must match page order. A page without a transition gets an empty optional, not an
// empty string, which would still cause the page to be rewritten.
std::optional<Bytes> add_transitions(ByteView bytes, const std::vector<std::optional<doc::PageTransition>>& pages) {
    PageEntries entries;
    entries.reserve(pages.size());
    for (const auto& t : pages) entries.push_back(t ? std::optional(trans_dict(*t)) : std::nullopt);
    return add_page_entries(bytes, entries);
}

// X4 answers yes and A2b no, whatever the document's blend space is; that setting decides only
// when no standard is chosen.
bool blends_in_cmyk(Standard standard, doc::BlendSpace space) {
    switch (standard) {
        case Standard::X4: return true;
        case Standard::A2b: return false;
        case Standard::None: break;
    }
    return space == doc::BlendSpace::Cmyk;
}

std::optional<Bytes> add_blend_space(ByteView bytes, const std::vector<bool>& flagged, bool cmyk) {
    const std::string group =
        fmt::format("/Group<</Type/Group/S/Transparency/CS/{}>>", cmyk ? "DeviceCMYK" : "DeviceRGB");
    PageEntries entries;
    entries.reserve(flagged.size());
    for (const bool f : flagged) entries.push_back(f ? std::optional(group) : std::nullopt);
    // A page that already mentions /Group is left alone even when flagged, since a second one
    // would repeat a key in its dictionary. Such a page keeps the colour space its own group
    // names, whatever cmyk says.
    return rewrite_pages(bytes, entries,
                         [](std::string_view body) { return body.find("/Group") != std::string_view::npos; });
}

}  // namespace brivane::pdf::transitions
