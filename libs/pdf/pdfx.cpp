/*
 * Turns a finished PDF into PDF/X-4 and reports what keeps a file from being one. For editing,
 * make_pdfx4 reads the old objects and appends changed and new ones as one update, while
 * cmyk_group_spaces overwrites texts of equal length in place; the latter follows only the last
 * cross-reference table, so it has to run before an update is appended. For checking, check_pdfx4
 * words what pdfx4_findings gathers, first from the raw bytes and then through qpdf in
 * page_findings. There each page gets its own RgbScan, whose methods and the Operators callbacks
 * call each other down through forms, patterns and soft masks, sharing `found` and `seen`.
 */
#include "pdf/pdfx.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "color/icc_out.h"
#include "color/intent.h"
#include "json/utf8.h"
#include "pdf/forms.h"
#include "pdf/pdfx_scan.h"
#include "pdf/transitions.h"
#include "pdf/writer/syntax.h"

namespace brivane::pdf::pdfx {

namespace t = transitions;

namespace {

using t::is_space;
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The metadata stream with the pdfxid description added, in the standard object form's
// content; none when it cannot be edited safely.
std::optional<std::string> pdfx_metadata(std::string_view body) {
    // The dictionary is what stands before the first "stream"; the packet lies between there and
    // the last "endstream". The 6 added below is the keyword's length.
    const std::size_t keyword = body.find("stream");
    if (keyword == std::string_view::npos) return std::nullopt;
    std::size_t begin = keyword + 6;
    while (begin < body.size() && (body[begin] == '\r' || body[begin] == '\n')) ++begin;
    const std::size_t end = body.rfind("endstream");
    if (end == std::string_view::npos || end < begin) return std::nullopt;
    // Repairing can change the byte count, and trailing white space is dropped, so the old /Length
    // may be wrong even before the insertion. The new one is therefore taken from xmp.size() at
    // the end.
    std::string xmp = json::utf8::repair(body.substr(begin, end - begin));
    while (!xmp.empty() && is_space(xmp.back())) xmp.pop_back();

    const std::string_view dict = body.substr(0, keyword);
    if (dict.find("/Filter") != std::string_view::npos) return std::nullopt;
    if (const std::size_t close = xmp.find("</rdf:RDF>"); close != std::string::npos)
        xmp.insert(close, PDFXID_DESCRIPTION);

    const std::size_t length = dict.find("/Length");
    if (length == std::string_view::npos) return std::nullopt;
    // The 7 steps over "/Length". In "/Length 900/Type", `digits` stops at the 9 and `p` just
    // after the last 0, so the text before the key and the text from `p` on are kept and only the
    // number changes.
    std::size_t p = length + 7;
    while (p < dict.size() && is_space(dict[p])) ++p;
    const std::size_t digits = p;
    while (p < dict.size() && is_digit(dict[p])) ++p;
    // A length held in another object ("/Length 12 0 R") cannot be rewritten here: replacing
    // its number would point the stream at an unrelated object.
    std::size_t q = p;
    while (q < dict.size() && is_space(dict[q])) ++q;
    // In "12 0 R", `gen` stands at the 0, `q` moves past it and meets the R, which marks a
    // reference. In "900/Type" no second number follows, `q` stays at `gen`, and the length counts
    // as direct.
    const std::size_t gen = q;
    while (q < dict.size() && is_digit(dict[q])) ++q;
    if (q > gen) {
        while (q < dict.size() && is_space(dict[q])) ++q;
        if (q < dict.size() && dict[q] == 'R') return std::nullopt;
    }
    if (p == digits) return std::nullopt;
    // A 900-byte packet that gains the 151-byte description is written with /Length 1051. The line
    // feed put before "endstream" is not counted, since PDF allows an end of line there outside
    // the data.
    const std::string head = fmt::format("{}/Length {}{}", dict.substr(0, length), xmp.size(), dict.substr(p));
    return fmt::format("{}\nstream\n{}\nendstream", t::trim_space(head), xmp);
}

}  // namespace

std::string lit(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    writer::append_literal(out, text);
    return out;
}

std::optional<Bytes> make_pdfx4(ByteView bytes, std::string_view title) {
    // All changes gather in this local object, so any early return below drops them together and
    // the caller gets either a complete update or none.
    auto update = t::Update::begin(bytes);
    if (!update) return std::nullopt;
    const t::TrailerValues trailer = update->trailer();
    const auto catalog = update->body(trailer.root);
    if (!catalog) return std::nullopt;

    // Everything that can fail is read first.
    std::optional<std::string> info;
    if (trailer.info) {
        const auto body = update->body(*trailer.info);
        if (!body) return std::nullopt;
        info = t::splice_trimmed(*body, "/GTS_PDFXVersion(PDF/X-4)/Trapped/False");
        if (!info) return std::nullopt;
    }
    std::optional<std::pair<std::uint64_t, std::string>> metadata;
    if (const auto num = t::int_after(*catalog, "/Metadata")) {
        const auto body = update->body(*num);
        if (!body) return std::nullopt;
        auto content = pdfx_metadata(*body);
        if (!content) return std::nullopt;
        metadata.emplace(*num, std::move(*content));
    }

    // Both numbers are taken before anything is written because the objects refer to each other:
    // the catalog names the intent and the intent names the profile.
    const std::uint64_t profile = update->new_object();
    const std::uint64_t intent = update->new_object();
    const auto new_catalog = t::splice_trimmed(*catalog, fmt::format("/OutputIntents[{} 0 R]", intent));
    if (!new_catalog) return std::nullopt;

    const auto icc = color::icc_out::generic_cmyk_icc();
    // The profile has four components, hence /N 4. Its bytes are binary and may hold zeros, so
    // they are appended by pointer and size; the line feeds around them stay out of /Length.
    std::string stream = fmt::format("<</N 4/Length {}>>\nstream\n", icc.size());
    stream.append(reinterpret_cast<const char*>(icc.data()), icc.size()).append("\nendstream");
    update->append(profile, stream);
    // The same text serves as /OutputCondition and /Info. Values made by lit bring their own
    // parentheses, which is why the template has none around its placeholders.
    const std::string condition = lit(color::GENERIC_CMYK_NAME);
    update->append(intent, fmt::format("<</Type/OutputIntent/S/GTS_PDFX/OutputConditionIdentifier{}/OutputCondition{}"
                                       "/Info{}/RegistryName{}/DestOutputProfile {} 0 R>>",
                                       lit("Custom"), condition, condition, lit(ICC_REGISTRY), profile));
    // The catalog, an existing Info and the metadata are written again under their old numbers, so
    // references to them elsewhere in the file still hold. Only a file without an Info gets a new
    // object, and only then must set_info record its number.
    update->append(trailer.root, t::trim_space(*new_catalog));
    if (info) {
        update->append(*trailer.info, *info);
    } else {
        const std::uint64_t num = update->new_object();
        update->append(num,
                       fmt::format("<</Title{}/GTS_PDFXVersion(PDF/X-4)/Trapped/False>>", forms::pdf_string(title)));
        update->set_info(num);
    }
    if (metadata) update->append(metadata->first, metadata->second);
    return std::move(*update).finish(t::XrefOrder::Sorted);
}

// ---------------------------------------------------------------------------------------------

namespace {

// DeviceCMYK is one byte longer than DeviceRGB. Dropping the 11 bytes of /Type/Group pays for that
// and leaves 10 bytes, filled with spaces after the closing >>, where white space has no meaning.
constexpr std::string_view GROUP_ISOLATED = "/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>";
constexpr std::string_view GROUP_ISOLATED_CMYK = "/Group<</S/Transparency/I true/CS/DeviceCMYK>>          ";
constexpr std::string_view GROUP = "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>";
constexpr std::string_view GROUP_CMYK = "/Group<</S/Transparency/CS/DeviceCMYK>>          ";
// The replacement is copied over the old text byte for byte. A shorter one would leave a tail of
// the old text and a longer one would run into what follows, so unequal lengths stop the build.
static_assert(GROUP_ISOLATED.size() == 56 && GROUP_ISOLATED_CMYK.size() == 56);
static_assert(GROUP.size() == 49 && GROUP_CMYK.size() == 49);

// The dictionary parts of the objects the last cross-reference table lists: from each in-use
// offset to the object's "stream" keyword or, without one, its "endobj". None when the table
// cannot be followed.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> dictionary_ranges(std::string_view text) {
    // Only the table named by the last startxref is read; /Prev is not followed, so objects listed
    // only in earlier tables get no range.
    const std::size_t sx = text.rfind("startxref");
    if (sx == std::string_view::npos) return std::nullopt;
    const auto start = t::int_after(text.substr(sx), "startxref");
    // A cross-reference stream begins with an object number instead of "xref", so a file that uses
    // one ends here with none.
    if (!start || *start >= text.size() || text.size() - *start <= 6 || text.substr(*start, 4) != "xref")
        return std::nullopt;
    const std::size_t end = text.find("trailer", *start);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view table = text.substr(*start + 4, end - *start - 4);

    std::size_t pos = 0;
    auto token = [&]() -> std::optional<std::string_view> {
        while (pos < table.size() && is_space(table[pos])) ++pos;
        const std::size_t from = pos;
        while (pos < table.size() && !is_space(table[pos])) ++pos;
        if (pos == from) return std::nullopt;
        return table.substr(from, pos - from);
    };
    // The whole token has to be a number: "0000000015" gives 15, while "15x" or a value too large
    // for 64 bits gives nothing.
    auto number = [](std::string_view s) -> std::optional<std::uint64_t> {
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
        return v;
    };

    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // Each subsection is a header of two numbers followed by three tokens an entry: after "0 3"
    // come three entries such as "0000000015 00000 n". The loop ends when no further header can be
    // read.
    while (true) {
        if (!token()) break;  // the first object's number
        const auto count_text = token();
        if (!count_text) break;
        const auto count = number(*count_text);
        if (!count) return std::nullopt;
        for (std::uint64_t i = 0; i < *count; ++i) {
            const auto offset_text = token();
            const auto gen_text = token();
            const auto type = token();
            // A table that breaks off inside an entry still yields the ranges read so far. A count
            // or in-use offset that is no number, or an offset past the end, makes the whole
            // answer none.
            if (!offset_text || !gen_text || !type) return ranges;
            if (*type != "n") continue;
            const auto offset = number(*offset_text);
            if (!offset || *offset >= text.size()) return std::nullopt;
            const std::size_t endobj = text.find("endobj", *offset);
            if (endobj == std::string_view::npos) return std::nullopt;
            // The search stops at the first "endobj". If that word happens to stand in stream
            // data, the "stream" keyword still comes before it, so the range ends with the
            // dictionary either way.
            const std::size_t stream = text.substr(0, endobj).find("stream", *offset);
            ranges.emplace_back(*offset, stream == std::string_view::npos ? endobj : stream);
        }
    }
    return ranges;
}

// Replaces each `what` that lies wholly between `from` and `to` and returns how many there were.
// `with` must be as long as `what`, as nothing is moved.
std::size_t overwrite(Bytes& bytes, std::size_t from, std::size_t to, std::string_view what, std::string_view with) {
    std::size_t n = 0;
    // The view is cut at `to` but still starts at 0, so positions found in it are also offsets
    // into `bytes`. It stays valid during the loop because copying never changes the size.
    std::string_view text = as_text(bytes).substr(0, to);
    for (std::size_t p = text.find(what, from); p != std::string_view::npos; p = text.find(what, p + what.size())) {
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p));
        ++n;
    }
    return n;
}

}  // namespace

std::size_t cmyk_group_spaces(Bytes& bytes) {
    if (bytes.size() < 9) return 0;
    const auto ranges = dictionary_ranges(as_text(bytes));
    if (!ranges) return 0;
    std::size_t n = 0;
    for (const auto& [from, to] : *ranges) {
        // The order of the two passes doesn't matter: after /S/Transparency one text goes on with
        // /I true and the other with /CS, so neither contains the other.
        n += overwrite(bytes, from, to, GROUP_ISOLATED, GROUP_ISOLATED_CMYK);
        n += overwrite(bytes, from, to, GROUP, GROUP_CMYK);
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// Conformance checks

bool is_device_rgb(QPDFObjectHandle space) {
    auto rgb = [](QPDFObjectHandle o) { return o.isName() && (o.getName() == "/DeviceRGB" || o.getName() == "/RGB"); };
    if (rgb(space)) return true;
    // An indexed space counts by its base: [/Indexed /DeviceRGB 255 ...] is device RGB, [/ICCBased
    // 8 0 R] is not. /RGB and /I are the short names allowed in inline images.
    if (!space.isArray() || space.getArrayNItems() < 2) return false;
    QPDFObjectHandle kind = space.getArrayItem(0);
    if (!kind.isName() || (kind.getName() != "/Indexed" && kind.getName() != "/I")) return false;
    return rgb(space.getArrayItem(1));
}

// Looks from the innermost resources outwards and takes the first entry that isn't null, so a form
// without an entry of its own falls back on the stream that draws it. `parent` is a plain pointer,
// and the outer object must outlive the lookup.
QPDFObjectHandle ScanResources::find(const char* category, const std::string& name) const {
    for (const ScanResources* r = this; r; r = r->parent) {
        if (!r->dict.isDictionary()) continue;
        QPDFObjectHandle entries = r->dict.getKey(category);
        if (!entries.isDictionary()) continue;
        QPDFObjectHandle value = entries.getKey(name);
        if (!value.isNull()) return value;
    }
    return QPDFObjectHandle::newNull();
}

// A /DefaultRGB entry makes readers treat DeviceRGB as the space it names, so the colour is no
// longer device dependent and the RGB findings are skipped.
bool ScanResources::default_rgb() const { return !find("/ColorSpace", "/DefaultRGB").isNull(); }

// For findings that matter only under a CMYK output intent. Fonts and transfer functions go
// straight to note and are reported whatever `rgb` says.
void RgbScan::add(pkg::Warning finding) {
    if (rgb) note(std::move(finding));
}

// Keeps each finding once per scan, so a page with a thousand RGB fills raises one entry.
void RgbScan::note(pkg::Warning finding) {
    if (std::find(found.begin(), found.end(), finding) == found.end()) found.push_back(std::move(finding));
}

bool font_embedded(QPDFObjectHandle font) {
    if (!font.isDictionary()) return true;  // nothing to draw with: not this check's finding
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    // Type 3 glyphs are content streams in the PDF itself, so there is no font file to miss;
    // pdfx4_findings reports such fonts separately.
    if (subtype.isNameAndEquals("/Type3")) return true;
    if (subtype.isNameAndEquals("/Type0")) {
        QPDFObjectHandle kids = font.getKey("/DescendantFonts");
        if (!kids.isArray() || kids.getArrayNItems() < 1) return false;
        // A composite font has no descriptor of its own. It sits on the descendant, which takes
        // the font's place for the checks below.
        font = kids.getArrayItem(0);
        if (!font.isDictionary()) return false;
    }
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    if (!descriptor.isDictionary()) return false;
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"})
        if (descriptor.getKey(key).isStream()) return true;
    return false;
}

void RgbScan::group(QPDFObjectHandle group, const ScanResources& resources) {
    if (resources.default_rgb() || !group.isDictionary()) return;
    if (is_device_rgb(group.getKey("/CS"))) add(pkg::warning("a transparency group blending in RGB"));
}

void RgbScan::image(QPDFObjectHandle image, bool default_rgb) {
    if (default_rgb || !image.isStream()) return;
    const QPDFObjGen id = image.getObjGen();
    // Runs after the /DefaultRGB test, so an image skipped for that reason isn't marked and can
    // still be reported when drawn again under other resources.
    if (!seen.emplace(id.getObj(), id.getGen()).second) return;
    QPDFObjectHandle dict = image.getDict();
    QPDFObjectHandle mask = dict.getKey("/ImageMask");
    // A stencil mask carries no colours; it is painted in the current fill colour, which the
    // colour operators are checked for.
    if (mask.isBool() && mask.getBoolValue()) return;
    if (!is_device_rgb(dict.getKey("/ColorSpace"))) return;
    auto integer = [&](const char* key) {
        QPDFObjectHandle v = dict.getKey(key);
        return v.isInteger() ? v.getIntValue() : 0;
    };
    add(pkg::warning("an RGB image (object {}, {} \u00D7 {} px)", id.getObj(), integer("/Width"), integer("/Height")));
}

void RgbScan::shading(QPDFObjectHandle shading, bool default_rgb) {
    if (default_rgb) return;
    // Mesh shadings are streams and the other kinds plain dictionaries; both keep /ColorSpace in
    // the dictionary.
    QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
    if (!dict.isDictionary()) return;
    if (is_device_rgb(dict.getKey("/ColorSpace"))) add(pkg::warning("RGB gradients"));
}

void RgbScan::form(QPDFObjectHandle form, const ScanResources& resources, int depth) {
    // Page content has depth 0 and each form's content is one deeper, so forms nested 16 deep are
    // read and a 17th is not. This bounds the recursion for chains of different forms.
    if (depth > 15 || !form.isStream()) return;
    const QPDFObjGen id = form.getObjGen();
    // Marking the form before its content is read is what ends the recursion when a form draws
    // itself, directly or through another.
    if (!seen.emplace(id.getObj(), id.getGen()).second) return;
    QPDFObjectHandle dict = form.getDict();
    // Lives on the stack until the nested content has been read, which keeps the chain of `parent`
    // pointers valid. Tiling patterns and soft-mask groups come through here too.
    const ScanResources own{dict.getKey("/Resources"), &resources};
    if (QPDFObjectHandle g = dict.getKey("/Group"); g.isDictionary()) group(g, own);
    content(form, own, depth + 1);
}

namespace {

bool is_device_space_name(const std::string& name) {
    return name == "/G" || name == "/RGB" || name == "/CMYK" || name == "/DeviceGray" || name == "/DeviceRGB" ||
           name == "/DeviceCMYK";
}

// The operators of one content stream, each with the operands before it.
class Operators : public QPDFObjectHandle::ParserCallbacks {
public:
    Operators(RgbScan& scan, const ScanResources& resources, int depth)
        : scan_(scan), resources_(resources), depth_(depth), default_rgb_(resources.default_rgb()) {}

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(std::move(object));
            return;
        }
        // Operators without operands, such as q or BT, need no check. Skipping them also
        // guarantees that front() and back() have an element wherever run uses them.
        if (!operands_.empty()) run(object.getOperatorValue());
        operands_.clear();
    }
    void handleEOF() override {}

private:
    // The last operand's name, or empty.
    std::string name() {
        QPDFObjectHandle last = operands_.back();
        return last.isName() ? last.getName() : std::string();
    }

    void run(const std::string& op) {
        if (op == "RG" || op == "rg") {
            if (!default_rgb_) scan_.add(pkg::warning("RGB fills or strokes"));
        } else if (op == "CS" || op == "cs") {
            // Selecting the space is enough for a finding, whatever is painted later. "/Cs1 cs" is
            // looked up in the resources, so an indexed space over DeviceRGB is found as well.
            const std::string n = name();
            if (default_rgb_ || n.empty()) return;
            if (n == "/DeviceRGB" || is_device_rgb(resources_.find("/ColorSpace", n)))
                scan_.add(pkg::warning("RGB fills or strokes"));
        } else if (op == "SCN" || op == "scn") {
            // Only a pattern leaves a name as the last operand, as in "/P1 scn". Plain numbers
            // give an empty name and are passed over, since their space was checked when it was
            // selected.
            const std::string n = name();
            if (n.empty()) return;
            QPDFObjectHandle pattern = resources_.find("/Pattern", n);
            // A tiling pattern is a stream with content of its own and is read like a form; a
            // shading pattern is a dictionary that points to its shading.
            if (pattern.isStream()) scan_.form(pattern, resources_, depth_);
            else if (pattern.isDictionary()) scan_.shading(pattern.getKey("/Shading"), default_rgb_);
        } else if (op == "sh") {
            const std::string n = name();
            if (!n.empty()) scan_.shading(resources_.find("/Shading", n), default_rgb_);
        } else if (op == "Do") {
            const std::string n = name();
            if (n.empty()) return;
            QPDFObjectHandle x = resources_.find("/XObject", n);
            if (!x.isStream()) return;
            QPDFObjectHandle subtype = x.getDict().getKey("/Subtype");
            if (subtype.isNameAndEquals("/Image")) scan_.image(x, default_rgb_);
            else if (subtype.isNameAndEquals("/Form")) scan_.form(x, resources_, depth_);
        } else if (op == "Tf") {
            // Font name and size: the name is the first operand.
            QPDFObjectHandle first = operands_.front();
            if (!first.isName()) return;
            QPDFObjectHandle font = resources_.find("/Font", first.getName());
            if (font_embedded(font)) return;
            QPDFObjectHandle base = font.getKey("/BaseFont");
            // getName includes the leading slash, which substr(1) removes. A font without
            // /BaseFont is shown by its resource name.
            const std::string shown = base.isName() ? base.getName().substr(1) : first.getName().substr(1);
            scan_.note(pkg::warning("a font that is not embedded ({})", shown));
        } else if (op == "gs") {
            const std::string n = name();
            if (n.empty()) return;
            QPDFObjectHandle state = resources_.find("/ExtGState", n);
            if (!state.isDictionary()) return;
            for (const char* key : {"/TR", "/TR2"}) {
                QPDFObjectHandle tr = state.getKey(key);
                // /Default asks for the device's own transfer function and is accepted under
                // either key. With both keys set to something else, note still keeps a single
                // finding.
                if (!tr.isNull() && !tr.isNameAndEquals("/Default")) scan_.note(pkg::warning("a transfer function"));
            }
            QPDFObjectHandle mask = state.getKey("/SMask");
            // A soft mask may also be the name /None, which has no group to read.
            if (!mask.isDictionary()) return;
            if (QPDFObjectHandle g = mask.getKey("/G"); g.isStream()) scan_.form(g, resources_, depth_);
        } else if (op == "ID") {
            // qpdf hands an inline image's dictionary as the operands of ID: keys and values.
            if (default_rgb_) return;
            QPDFObjectHandle space;
            // Steps through key and value pairs. The short key /CS wins at once, while /ColorSpace
            // is kept only until a /CS turns up.
            for (std::size_t i = 0; i + 1 < operands_.size(); i += 2) {
                if (operands_[i].isNameAndEquals("/CS")) {
                    space = operands_[i + 1];
                    break;
                }
                if (operands_[i].isNameAndEquals("/ColorSpace") && !space.isInitialized()) space = operands_[i + 1];
            }
            if (!space.isInitialized()) return;
            // A name that is no device space refers to the page's or form's resources. If nothing
            // is found there, the null object fails the RGB test and no finding is made.
            if (space.isName() && !is_device_space_name(space.getName()))
                space = resources_.find("/ColorSpace", space.getName());
            if (is_device_rgb(space)) scan_.add(pkg::warning("an RGB inline image"));
        }
    }

    RgbScan& scan_;
    const ScanResources& resources_;
    int depth_;
    bool default_rgb_;
    std::vector<QPDFObjectHandle> operands_;
};

}  // namespace

void RgbScan::content(QPDFObjectHandle content, const ScanResources& resources, int depth) {
    if (depth > 16) return;
    try {
        Operators operators(*this, resources, depth);
        QPDFObjectHandle::parseContentStream(content, &operators);
    } catch (const std::exception&) {
        // A stream that cannot be decoded or parsed: the rest of it is left out.
    }
}

namespace {

std::size_t count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t p = text.find(needle); p != std::string_view::npos; p = text.find(needle, p + needle.size())) ++n;
    return n;
}

bool has(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// The entries `key` `value` of the text, white space or none between them as writers differ
// ("/Type/Page", "/Type /Page"); a name value ends there ("/Type /Pages" is not "/Type /Page").
std::size_t entries(std::string_view text, std::string_view key, std::string_view value) {
    std::size_t n = 0;
    // Every place of the key is tried, even inside longer names: "/S" also matches the start of
    // "/Subtype", but "ubtype" is not the value sought, so it isn't counted.
    for (std::size_t p = text.find(key); p != std::string_view::npos; p = text.find(key, p + key.size())) {
        std::size_t v = p + key.size();
        while (v < text.size() && is_space(text[v])) ++v;
        if (text.substr(v, value.size()) != value) continue;
        const std::size_t end = v + value.size();
        const std::string_view delimiters = "/<>[]()%";
        // With the value "/Page", the text "/Type /Pages" is rejected because an "s" follows, and
        // "/Type/Page/Parent" counts because "/" is a delimiter. Values such as "(PDF/X-4)" carry
        // their own end and skip this test.
        if (value.starts_with('/') && end < text.size() && !is_space(text[end]) &&
            delimiters.find(text[end]) == std::string_view::npos)
            continue;
        ++n;
    }
    return n;
}

// Whether the catalog names a PDF/X output intent with a four-component profile.
bool cmyk_intent(QPDF& pdf) {
    QPDFObjectHandle intents = pdf.getRoot().getKey("/OutputIntents");
    if (!intents.isArray()) return false;
    for (QPDFObjectHandle intent : intents.aitems()) {
        if (!intent.isDictionary() || !intent.getKey("/S").isNameAndEquals("/GTS_PDFX")) continue;
        QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
        if (!profile.isStream()) continue;
        QPDFObjectHandle n = profile.getDict().getKey("/N");
        if (n.isInteger() && n.getIntValue() == 4) return true;
    }
    return false;
}

// The findings of the page scan: each with the pages (from 1) it was found on, the first ten
// ("an RGB inline image on pages 2, 5, …"), as one template. Device RGB counts only under a CMYK
// output intent.
std::vector<pkg::Warning> page_findings(ByteView bytes) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        // qpdf reads from this memory while the pages are scanned, so `bytes` has to stay valid as
        // long as `pdf` is in use.
        pdf.processMemoryFile("pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } catch (const std::exception&) {
        return {pkg::warning("the file couldn't be read to check its colour spaces")};
    }
    std::vector<std::pair<pkg::Warning, std::vector<std::size_t>>> pairs;
    try {
        const bool rgb = cmyk_intent(pdf);
        const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        for (std::size_t n = 0; n < pages.size(); ++n) {
            // A fresh scan for each page also means fresh `seen` and `found` lists, so an image or
            // form shared by pages 2 and 5 is reported for both.
            RgbScan scan;
            scan.rgb = rgb;
            try {
                QPDFPageObjectHelper page = pages[n];
                // Resources may be inherited from the page tree, which getAttribute takes into
                // account and a plain getKey would not.
                const ScanResources resources{page.getAttribute("/Resources", false), nullptr};
                QPDFObjectHandle dict = page.getObjectHandle();
                if (QPDFObjectHandle g = dict.getKey("/Group"); g.isDictionary()) scan.group(g, resources);
                if (QPDFObjectHandle c = dict.getKey("/Contents"); c.isStream() || c.isArray())
                    scan.content(c, resources, 0);
            } catch (const std::exception&) {
                // A page that cannot be read keeps what was found before the fault.
            }
            for (auto& finding : scan.found) {
                // Findings are merged only when equal in template and values, so two images with
                // different object numbers stay apart. A scan holds each finding once, so the page
                // numbers come out ascending and without repeats.
                auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == finding; });
                if (it == pairs.end()) pairs.emplace_back(std::move(finding), std::vector<std::size_t>{n + 1});
                else it->second.push_back(n + 1);
            }
        }
    } catch (const std::exception&) {
        // The catalog or the page tree cannot be read: what was found so far stands.
    }
    std::vector<pkg::Warning> out;
    for (auto& [finding, on] : pairs) {
        // A finding on 12 pages lists the first ten followed by an ellipsis. The placeholder is
        // added at the end of the key and the list at the end of the arguments, so the two keep
        // matching.
        const std::size_t shown = std::min<std::size_t>(on.size(), 10);
        // The pages are one value, the list as it is shown in every language.
        finding.key += on.size() > 1 ? " on pages {}" : " on page {}";
        finding.args.push_back(fmt::format("{}{}",
                                           fmt::join(on.begin(), on.begin() + static_cast<std::ptrdiff_t>(shown), ", "),
                                           on.size() > 10 ? ", \u2026" : ""));
        out.push_back(std::move(finding));
    }
    return out;
}

}  // namespace

std::vector<pkg::Warning> pdfx4_findings(ByteView bytes) {
    // The checks up to the page scan search the raw bytes, so the entries they look for have to
    // stand uncompressed in the file.
    const std::string_view text = as_text(bytes);
    std::vector<pkg::Warning> findings;
    const auto found = [&](std::string_view key) { findings.push_back(pkg::warning(key)); };
    // Character 7 is the minor version: "%PDF-1.6" passes and "%PDF-1.7" doesn't, while "%PDF-2.0"
    // already fails on the prefix.
    if (text.size() <= 7 || !text.starts_with("%PDF-1.") || text[7] > '6')
        found("the PDF version must be 1.6 or lower");
    if (!entries(text, "/S", "/GTS_PDFX")) found("no PDF/X output intent");
    if (!has(text, "/DestOutputProfile")) found("the output intent has no destination profile");
    if (!entries(text, "/GTS_PDFXVersion", "(PDF/X-4)")) found("the document information doesn't name PDF/X-4");
    if (!has(text, "pdfxid:GTS_PDFXVersion>PDF/X-4<")) found("the XMP metadata doesn't name PDF/X-4");
    if (has(text, "/Encrypt")) found("the file is encrypted");
    // Compares totals over the whole file: three page objects with two trim boxes raise the
    // finding, without saying which page it is.
    if (count(text, "/TrimBox") < entries(text, "/Type", "/Page")) found("every page needs a trim box");
    if (entries(text, "/Subtype", "/Type3")) found("Type 3 fonts aren't allowed");
    for (auto& f : page_findings(bytes)) findings.push_back(std::move(f));
    return findings;
}

std::vector<std::string> check_pdfx4(ByteView bytes) {
    std::vector<std::string> texts;
    for (const pkg::Warning& finding : pdfx4_findings(bytes)) texts.push_back(finding.text());
    return texts;
}

}  // namespace brivane::pdf::pdfx
