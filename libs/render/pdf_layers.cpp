/*
 * Lists the optional-content groups of a PDF and builds copies of the file with chosen groups
 * switched off. ocgs reads the catalog for both jobs. pdf_hide_layers parses the file, appends a
 * new catalog, cross-reference section and trailer to its bytes, then parses the outcome again and
 * gives it up when the layer names differ. layered puts a mutex-guarded cache in front, keyed on
 * buffer address and names, and falls back to the source buffer when no variant comes out.
 */
#include "render/pdf_layers.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "json/utf8.h"
#include "render/pdf_common.h"

namespace brivane::render::pdf_layers {

namespace {

// The update's catalog object number, unless the file already uses that many objects.
constexpr std::int64_t CATALOG_OBJECT = 9'999'000;
constexpr std::size_t CACHE_LIMIT = 64;

// Collects the object numbers of the array's indirect items, without their generations. Anything
// but an array, such as the null qpdf returns for an absent key, gives an empty set.
std::set<int> references(QPDFObjectHandle array) {
    std::set<int> out;
    if (!array.isArray()) return out;
    for (int i = 0; i < array.getArrayNItems(); ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (item.isIndirect()) out.insert(item.getObjectID());
    }
    return out;
}

// The first word after the last "startxref" in the last 64 bytes, as an unsigned decimal.
std::optional<std::uint64_t> previous_xref(PdfBytes bytes) {
    const std::size_t n = std::min<std::size_t>(64, bytes.size());
    // Repaired first because the scan below steps through the tail as UTF-8, and the 64-byte cut
    // can fall inside a binary stretch.
    const std::string tail = json::utf8::repair(
        std::string_view(reinterpret_cast<const char*>(bytes.data() + bytes.size() - n), n));
    std::string_view rest = tail;
    if (auto at = rest.rfind("startxref"); at != std::string_view::npos) rest.remove_prefix(at + 9);
    std::size_t i = 0, start = 0;
    while (i < rest.size()) {
        std::size_t next = i;
        if (!json::utf8::is_white_space(json::utf8::next(rest, next))) break;
        i = next;
    }
    start = i;
    while (i < rest.size()) {
        std::size_t next = i;
        if (json::utf8::is_white_space(json::utf8::next(rest, next))) break;
        i = next;
    }
    std::string_view word = rest.substr(start, i - start);
    // std::from_chars accepts no plus sign, so one is dropped here; the digit test below then
    // refuses a second sign.
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty() || word.front() < '0' || word.front() > '9') return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // The whole word must be a number that fits: "1234" passes, "1234abc" and an overflowing value
    // do not.
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return v;
}

// Writes the layers as PDF references, for example "12 0 R 15 0 R". A null `only` takes every
// layer; otherwise layers are matched by name, so two layers sharing a listed name are both
// written, and a name no layer bears adds nothing.
std::string joined(const std::vector<Layer>& layers, const std::vector<std::string>* only) {
    std::string out;
    for (const auto& l : layers) {
        if (only && std::find(only->begin(), only->end(), l.name) == only->end()) continue;
        if (!out.empty()) out += ' ';
        out += fmt::format("{} 0 R", l.object);
    }
    return out;
}

}  // namespace

std::vector<Layer> ocgs(QPDF& pdf) {
    std::vector<Layer> out;
    try {
        QPDFObjectHandle root = pdf.getTrailer().getKey("/Root");
        if (!root.isDictionary()) return out;
        QPDFObjectHandle props = root.getKey("/OCProperties");
        if (!props.isDictionary()) return out;
        QPDFObjectHandle groups = props.getKey("/OCGs");
        if (!groups.isArray()) return out;
        QPDFObjectHandle config = props.getKey("/D");
        bool base_off = false;
        std::set<int> on, off;
        if (config.isDictionary()) {
            base_off = config.getKey("/BaseState").isNameAndEquals("/OFF");
            on = references(config.getKey("/ON"));
            off = references(config.getKey("/OFF"));
        }
        for (int i = 0; i < groups.getArrayNItems(); ++i) {
            QPDFObjectHandle ref = groups.getArrayItem(i);
            // ON and OFF are matched by object number, which a direct dictionary does not have.
            if (!ref.isIndirect() || !ref.isDictionary()) continue;
            Layer layer;
            layer.object = ref.getObjectID();
            QPDFObjectHandle name = ref.getKey("/Name");
            if (name.isString()) layer.name = json::utf8::repair(name.getStringValue());
            // With a base state of OFF a layer shows only if ON lists it; with any other state, or
            // no configuration, it shows unless OFF lists it. So under OFF with ON holding object
            // 5, layer 5 shows and layer 6 does not.
            layer.visible = base_off ? on.contains(layer.object) : !off.contains(layer.object);
            out.push_back(std::move(layer));
        }
    } catch (...) {
        // Drops the layers read before the exception, so callers get the full list or an empty
        // one.
        out.clear();
    }
    return out;
}

std::vector<std::pair<std::string, bool>> pdf_layers(PdfBytes bytes) {
    std::vector<std::pair<std::string, bool>> out;
    auto q = pdf::open(bytes);
    if (!q) return out;
    for (auto& l : ocgs(*q)) out.emplace_back(std::move(l.name), l.visible);
    return out;
}

std::optional<std::vector<std::uint8_t>> pdf_hide_layers(PdfBytes bytes, const std::vector<std::string>& hidden) {
    auto q = pdf::open(bytes);
    if (!q) return std::nullopt;
    const std::vector<Layer> layers = ocgs(*q);
    if (layers.empty()) return std::nullopt;
    std::int64_t catalog = CATALOG_OBJECT;
    std::string carried;  // the original's encryption entries, which its strings still need
    int pages_id = 0, pages_gen = 0;
    try {
        QPDFObjectHandle trailer = q->getTrailer();
        QPDFObjectHandle root = trailer.getKey("/Root");
        if (!root.isDictionary()) return std::nullopt;
        QPDFObjectHandle pages = root.getKey("/Pages");
        // The new catalog points at the existing page tree by reference, so a direct Pages
        // dictionary cannot be carried over.
        if (!pages.isIndirect()) return std::nullopt;
        pages_id = pages.getObjectID(), pages_gen = pages.getGeneration();
        // A file that already numbers objects past ours gets a catalog number of its own.
        QPDFObjectHandle size = trailer.getKey("/Size");
        // /Size is one more than the highest object number, so it is itself free: a size of
        // 10000001 makes the catalog object 10000001 and the new size 10000002.
        if (size.isInteger() && size.getIntValue() > CATALOG_OBJECT && size.getIntValue() < INT32_MAX) {
            catalog = size.getIntValue();
        }
        if (trailer.hasKey("/Encrypt")) {
            // Readers take these entries from the newest trailer, which is the one appended below.
            carried += "/Encrypt " + trailer.getKey("/Encrypt").unparse();
            if (trailer.hasKey("/ID")) carried += "/ID " + trailer.getKey("/ID").unparse();
        }
    } catch (...) {
        return std::nullopt;
    }
    const auto prev = previous_xref(bytes);
    if (!prev) return std::nullopt;

    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    // The new object must start on a line of its own, and the newline has to go in before the
    // offsets are measured.
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    auto append = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
    const std::size_t object_at = out.size();
    // The base state is ON and OFF lists just the hidden names, so a layer the file itself had off
    // shows in the variant unless it is named.
    append(fmt::format("{} 0 obj\n<</Type/Catalog/Pages {} {} R/OCProperties<</OCGs[{}]/D<</BaseState/ON/OFF[{}]>>>>>>\nendobj\n",
                       catalog, pages_id, pages_gen, joined(layers, nullptr), joined(layers, &hidden)));
    const std::size_t xref_at = out.size();
    // The cross-reference entry must be exactly 20 bytes: ten offset digits, a space, five
    // generation digits, a space, "n" and the two-byte line end. /Prev leads to the file's own
    // table, through which the other objects are still found.
    append(fmt::format("xref\n{0} 1\n{1:010} 00000 n\r\ntrailer\n<</Size {2}/Root {0} 0 R/Prev {3}{4}>>\nstartxref\n{5}\n%%EOF\n",
                       catalog, object_at, catalog + 1, *prev, carried, xref_at));
    // A damaged file may read otherwise once the update is on it (its repaired cross-reference
    // table no longer applies, a layer's generation is not 0): the variant must list the same
    // layers by the same names, or it is not used.
    auto variant = pdf::open(out);
    if (!variant) return std::nullopt;
    const std::vector<Layer> again = ocgs(*variant);
    // Visibility is left out of the comparison because the update changes it on purpose. The
    // four-iterator std::equal also refuses lists of different lengths.
    const auto same = [](const Layer& a, const Layer& b) { return a.name == b.name; };
    if (!std::equal(layers.begin(), layers.end(), again.begin(), again.end(), same)) return std::nullopt;
    return out;
}

doc::AssetBytes layered(const doc::AssetBytes& bytes, const std::vector<std::string>& hidden) {
    struct Entry {
        doc::AssetBytes source;  // keeps the address of the key from being reused
        doc::AssetBytes result;
    };
    using Key = std::pair<const void*, std::vector<std::string>>;
    static std::mutex lock;
    static std::map<Key, Entry> cache;

    Key key{bytes.get(), hidden};
    // Held while the variant is built too, so threads asking for the same one wait and share a
    // single result; requests for other files wait as well.
    std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second.result;
    // Tested before inserting, so the map can reach 65 entries; the next miss empties it whole.
    // Results already handed out live on through their shared pointers.
    if (cache.size() > CACHE_LIMIT) cache.clear();
    // The source stands in when no variant is made, and it is cached like any result, so a file
    // that cannot be changed is not parsed again while its entry lasts.
    doc::AssetBytes result = bytes;
    if (bytes) {
        if (auto variant = pdf_hide_layers(*bytes, hidden)) {
            result = std::make_shared<const std::vector<std::uint8_t>>(std::move(*variant));
        }
    }
    cache.emplace(std::move(key), Entry{bytes, result});
    return result;
}

}  // namespace brivane::render::pdf_layers
