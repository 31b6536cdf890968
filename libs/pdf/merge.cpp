// Merging finished PDF files: every page copied with what the reader finds on it and around it
// (links, form fields, the structure tree, page labels), each part's outline under an entry of
// its own, so a book's PDF keeps what each member's PDF has.

#include <cmath>
#include <exception>
#include <memory>
#include <set>

#include <fmt/format.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/export.h"
#include "pdf/pdfx.h"
#include "pdf/writer/metadata.h"

namespace brivane::pdf {

namespace {

using Handle = QPDFObjectHandle;

// A side raised to at least 1 point, NaN as 1; none when it is infinite.
std::optional<float> side(float v) {
    if (std::isnan(v)) return 1.0f;
    v = std::max(v, 1.0f);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// One page of a part as copied: the part's page, the merged file's, the annotations taken off
// the part's page while the pages are copied, and how the page was scaled to its listed size.
struct Copied {
    Handle from;
    Handle to;
    Handle annots;
    QPDFMatrix cm;
};

struct Input {
    std::shared_ptr<QPDF> pdf;
    std::vector<Copied> pages;
    std::size_t first = 0;  // index of its first page in the merged file
    std::size_t count = 0;  // pages it gave, blank ones included
};

std::array<double, 4> box_of(Handle box) {
    std::array<double, 4> b{0, 0, 0, 0};
    if (!box.isArray() || box.getArrayNItems() != 4) return b;
    for (int k = 0; k < 4; ++k)
        if (box.getArrayItem(k).isNumber()) b[static_cast<std::size_t>(k)] = box.getArrayItem(k).getNumericValue();
    return b;
}

Handle box_array(const std::array<double, 4>& b) {
    return Handle::newArray(
        {Handle::newReal(b[0], 2), Handle::newReal(b[1], 2), Handle::newReal(b[2], 2), Handle::newReal(b[3], 2)});
}

// Scales the copied page to `w` × `h` about its media box's corner: its boxes, and its content
// drawn under the scale; the returned matrix is what its annotations take.
QPDFMatrix scale_page(QPDF& out, Handle page, float w, float h) {
    const auto m = box_of(page.getKey("/MediaBox"));
    const double ow = m[2] - m[0], oh = m[3] - m[1];
    if (ow <= 0 || oh <= 0 || (std::fabs(ow - w) < 0.01 && std::fabs(oh - h) < 0.01)) {
        if (ow <= 0 || oh <= 0) page.replaceKey("/MediaBox", box_array({0, 0, w, h}));
        return {};
    }
    const double sx = w / ow, sy = h / oh;
    const QPDFMatrix cm(sx, 0, 0, sy, -m[0] * sx, -m[1] * sy);
    for (const char* key : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
        if (!page.hasKey(key)) continue;
        const auto b = box_of(page.getKey(key));
        page.replaceKey(key, box_array({b[0] * sx - m[0] * sx, b[1] * sy - m[1] * sy, b[2] * sx - m[0] * sx,
                                        b[3] * sy - m[1] * sy}));
    }
    page.replaceKey("/MediaBox", box_array({0, 0, w, h}));
    QPDFPageObjectHelper helper(page);
    helper.addPageContents(out.newStream(fmt::format("q {} 0 0 {} {} {} cm\n", sx, sy, -m[0] * sx, -m[1] * sy)), true);
    helper.addPageContents(out.newStream("\nQ\n"), false);
    return cm;
}

// A blank page; its trim box is its media box, as a print file wants every page's.
Handle blank_page(QPDF& out, float w, float h) {
    Handle page = Handle::newDictionary();
    page.replaceKey("/Type", Handle::newName("/Page"));
    page.replaceKey("/MediaBox", box_array({0, 0, w, h}));
    page.replaceKey("/TrimBox", box_array({0, 0, w, h}));
    page.replaceKey("/Resources", Handle::newDictionary());
    return out.makeIndirectObject(page);
}

// The part's object copied into the merged file; a direct one is made indirect in the part
// first, as copying asks.
Handle copy(QPDF& out, QPDF& from, Handle object) {
    if (!object.isIndirect()) {
        if (!object.isDictionary() && !object.isArray()) return object.shallowCopy();
        object = from.makeIndirectObject(object);
    }
    return out.copyForeignObject(object);
}

// The entries of a dictionary of `from` that `into` lacks, copied.
void add_missing(QPDF& out, QPDF& from, Handle into, Handle entries) {
    if (!entries.isDictionary()) return;
    for (const auto& [key, value] : entries.ditems())
        if (!into.hasKey(key)) into.replaceKey(key, copy(out, from, value));
}

// The parts' structure trees under one root: each part's elements under it, its parent-tree
// keys moved past those of the parts before, and the pages and annotations renumbered to match.
void merge_structure(QPDF& out, std::vector<Input>& inputs) {
    Handle root = out.makeIndirectObject(Handle::newDictionary());
    Handle kids = Handle::newArray(), nums = Handle::newArray();
    Handle roles = Handle::newDictionary(), classes = Handle::newDictionary();
    long long next = 0;
    bool any = false;
    for (Input& in : inputs) {
        Handle catalog = in.pdf->getRoot();
        Handle tree = catalog.getKey("/StructTreeRoot");
        if (!tree.isDictionary()) continue;
        any = true;
        const long long offset = next;
        long long keys = 0;
        if (tree.getKey("/ParentTree").isDictionary()) {
            QPDFNumberTreeObjectHelper parents(tree.getKey("/ParentTree"), *in.pdf);
            for (const auto& [key, value] : parents) {
                nums.appendItem(Handle::newInteger(key + offset));
                nums.appendItem(copy(out, *in.pdf, value));
                keys = std::max(keys, key + 1);
            }
        }
        if (tree.getKey("/ParentTreeNextKey").isInteger())
            keys = std::max(keys, tree.getKey("/ParentTreeNextKey").getIntValue());
        next = offset + keys;
        Handle top = tree.getKey("/K");
        std::vector<Handle> elements = top.isArray() ? top.getArrayAsVector() : std::vector<Handle>{top};
        Handle lang = catalog.getKey("/Lang");
        for (Handle e : elements) {
            if (!e.isDictionary()) continue;
            Handle c = copy(out, *in.pdf, e);
            c.replaceKey("/P", root);
            // Each part's elements say its language, which the merged file's catalog cannot.
            if (lang.isString() && !c.hasKey("/Lang")) c.replaceKey("/Lang", lang.shallowCopy());
            kids.appendItem(c);
        }
        add_missing(out, *in.pdf, roles, tree.getKey("/RoleMap"));
        add_missing(out, *in.pdf, classes, tree.getKey("/ClassMap"));
        const auto shift = [offset](Handle object, const char* key) {
            if (object.isDictionary() && object.getKey(key).isInteger())
                object.replaceKey(key, Handle::newInteger(object.getKey(key).getIntValue() + offset));
        };
        for (Copied& p : in.pages) {
            shift(p.to, "/StructParents");
            Handle annots = p.to.getKey("/Annots");
            if (annots.isArray())
                for (Handle a : annots.aitems()) shift(a, "/StructParent");
        }
    }
    if (!any) return;
    root.replaceKey("/Type", Handle::newName("/StructTreeRoot"));
    root.replaceKey("/K", kids);
    Handle parent_tree = Handle::newDictionary();
    parent_tree.replaceKey("/Nums", nums);
    root.replaceKey("/ParentTree", parent_tree);
    root.replaceKey("/ParentTreeNextKey", Handle::newInteger(next));
    if (roles.getKeys().size()) root.replaceKey("/RoleMap", roles);
    if (classes.getKeys().size()) root.replaceKey("/ClassMap", classes);
    out.getRoot().replaceKey("/StructTreeRoot", root);
    Handle mark = Handle::newDictionary();
    mark.replaceKey("/Marked", Handle::newBool(true));
    out.getRoot().replaceKey("/MarkInfo", mark);
}

// A destination at the top left corner of a page of the merged file.
Handle top_of(Handle page) {
    const auto m = box_of(page.getKey("/MediaBox"));
    return Handle::newArray(
        {page, Handle::newName("/XYZ"), Handle::newReal(m[0], 2), Handle::newReal(m[3], 2), Handle::newNull()});
}

// One outline entry per part, at its first page, with the part's own outline under it.
void merge_outlines(QPDF& out, std::vector<Input>& inputs, const std::vector<MergePart>& parts) {
    Handle outlines = out.makeIndirectObject(Handle::newDictionary());
    outlines.replaceKey("/Type", Handle::newName("/Outlines"));
    std::vector<Handle> entries;
    long long open = 0;
    const auto& pages = QPDFPageDocumentHelper(out).getAllPages();
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const Input& in = inputs[k];
        if (in.count == 0) continue;
        Handle entry = out.makeIndirectObject(Handle::newDictionary());
        const std::string& name = parts[k].name;
        entry.replaceKey("/Title", Handle::newUnicodeString(name.empty() ? fmt::format("{}", k + 1) : name));
        entry.replaceKey("/Parent", outlines);
        entry.replaceKey("/Dest", top_of(pages[in.first].getObjectHandle()));
        Handle own = in.pdf->getRoot().getKey("/Outlines");
        if (own.isDictionary() && own.getKey("/First").isDictionary()) {
            Handle copied = copy(out, *in.pdf, own);
            long long count = 0;
            std::set<QPDFObjGen> seen;
            for (Handle item = copied.getKey("/First"); item.isDictionary() && seen.insert(item.getObjGen()).second;
                 item = item.getKey("/Next")) {
                item.replaceKey("/Parent", entry);
                ++count;
            }
            if (copied.getKey("/Count").isInteger()) count = std::max(count, copied.getKey("/Count").getIntValue());
            entry.replaceKey("/First", copied.getKey("/First"));
            entry.replaceKey("/Last", copied.getKey("/Last"));
            entry.replaceKey("/Count", Handle::newInteger(count));
            open += count;
        }
        entries.push_back(entry);
    }
    if (entries.empty()) return;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k > 0) entries[k].replaceKey("/Prev", entries[k - 1]);
        if (k + 1 < entries.size()) entries[k].replaceKey("/Next", entries[k + 1]);
    }
    outlines.replaceKey("/First", entries.front());
    outlines.replaceKey("/Last", entries.back());
    outlines.replaceKey("/Count", Handle::newInteger(static_cast<long long>(entries.size()) + open));
    out.getRoot().replaceKey("/Outlines", outlines);
}

// "uuid:…" from a hash of `seed`, the same for the same parts.
std::string uuid(std::string_view seed, std::uint64_t salt) {
    std::uint64_t a = 0xcbf29ce484222325ull ^ salt, b = 0x84222325cbf29ce4ull + salt;
    for (const unsigned char c : seed) {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
    return fmt::format("uuid:{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xffff, a & 0xffff, b >> 48,
                       b & 0xffffffffffffull);
}

// The document information and the XMP packet, with PDF/A-2b's identification when asked, and
// the first part's output intents (PDF/X-4's are added afterwards, with its keys).
void describe(QPDF& out, std::vector<Input>& inputs, const std::optional<std::string>& title, Standard standard) {
    writer::Metadata meta;
    meta.creator = "Brivane";
    meta.producer = "Brivane";
    if (title && !title->empty()) meta.title = *title;
    meta = writer::clean(std::move(meta));
    Handle info = out.makeIndirectObject(Handle::newDictionary());
    info.replaceKey("/Creator", Handle::newUnicodeString(*meta.creator));
    info.replaceKey("/Producer", Handle::newUnicodeString(*meta.producer));
    if (meta.title) info.replaceKey("/Title", Handle::newUnicodeString(*meta.title));
    out.getTrailer().replaceKey("/Info", info);
    if (standard == Standard::None) return;

    std::string seed = meta.title.value_or("");
    for (const Input& in : inputs) seed += fmt::format("/{}", in.count);
    writer::XmpFlags flags;
    flags.pdfa2b = standard == Standard::A2b;
    flags.trapped_false = standard == Standard::X4;
    flags.document_id = uuid(seed, 1);
    flags.instance_id = uuid(seed, 2);
    const std::string xmp = writer::xmp_packet(meta, flags);
    Handle metadata = out.newStream(xmp);
    metadata.getDict().replaceKey("/Type", Handle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", Handle::newName("/XML"));
    out.getRoot().replaceKey("/Metadata", metadata);
    if (standard == Standard::X4) return;
    // The members were made with the same standard: the first one's intent is every one's.
    for (const Input& in : inputs)
        if (Handle intents = in.pdf->getRoot().getKey("/OutputIntents"); intents.isArray()) {
            out.getRoot().replaceKey("/OutputIntents", copy(out, *in.pdf, intents));
            break;
        }
}

}  // namespace

std::expected<Bytes, PdfError> merge_pdfs(const std::vector<MergePart>& parts, const std::optional<std::string>& title,
                                          Standard standard) {
    if (parts.empty()) return std::unexpected(PdfError::nothing_to_export());
    for (const auto& part : parts)
        for (const auto& [w, h] : part.sizes)
            if (!side(w) || !side(h)) return std::unexpected(PdfError::nothing_to_export());
    try {
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper out_pages(out);
        std::vector<Input> inputs;
        std::size_t pages = 0;
        // Every page first, its annotations held back: a link copied before the page it leads
        // to would lose its destination.
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const MergePart& part = parts[k];
            Input in;
            in.pdf = std::make_shared<QPDF>();
            in.pdf->setSuppressWarnings(true);
            try {
                in.pdf->processMemoryFile(fmt::format("part {}", k + 1).c_str(),
                                          reinterpret_cast<const char*>(part.bytes.data()), part.bytes.size());
            } catch (const std::exception& e) {
                return std::unexpected(PdfError::writer(e.what()));
            }
            const std::vector<QPDFPageObjectHelper> own = QPDFPageDocumentHelper(*in.pdf).getAllPages();
            in.first = pages;
            for (std::size_t i = 0; i < part.sizes.size(); ++i) {
                const float w = *side(part.sizes[i].first), h = *side(part.sizes[i].second);
                // A size listed beyond the file's last page gives a blank page.
                if (i >= own.size()) {
                    out_pages.addPage(QPDFPageObjectHelper(blank_page(out, w, h)), false);
                } else {
                    Copied c;
                    c.from = own[i].getObjectHandle();
                    c.annots = c.from.getKey("/Annots");
                    c.from.removeKey("/Annots");
                    out_pages.addPage(own[i], false);
                    c.to = out_pages.getAllPages().back().getObjectHandle();
                    c.cm = scale_page(out, c.to, w, h);
                    in.pages.push_back(std::move(c));
                }
                ++in.count;
                ++pages;
            }
            inputs.push_back(std::move(in));
        }
        if (pages == 0) return std::unexpected(PdfError::nothing_to_export());

        // Then the annotations, their destinations now on the merged file's pages, and the form
        // fields they belong to (a name another part's field has is made unique).
        QPDFAcroFormDocumentHelper out_form(out);
        bool appearances = false;
        for (Input& in : inputs) {
            // Each annotation its own object, as copying them asks (the writer writes links
            // inline in the page's /Annots).
            for (Copied& c : in.pages) {
                if (!c.annots.isArray()) continue;
                std::vector<Handle> items;
                for (Handle a : c.annots.aitems())
                    items.push_back(a.isDictionary() && !a.isIndirect() ? in.pdf->makeIndirectObject(a) : a);
                c.annots = Handle::newArray(items);
                c.from.replaceKey("/Annots", c.annots);
            }
            QPDFAcroFormDocumentHelper in_form(*in.pdf);
            std::vector<Handle> fields;
            for (Copied& c : in.pages) {
                if (!c.annots.isArray()) continue;
                std::vector<Handle> annots, new_fields;
                std::set<QPDFObjGen> old_fields;
                out_form.transformAnnotations(c.annots, annots, new_fields, old_fields, c.cm, in.pdf.get(), &in_form);
                c.to.replaceKey("/Annots", Handle::newArray(annots));
                fields.insert(fields.end(), new_fields.begin(), new_fields.end());
            }
            if (!fields.empty()) out_form.addAndRenameFormFields(fields);
            Handle form = in.pdf->getRoot().getKey("/AcroForm");
            if (form.isDictionary()) {
                appearances = appearances || (form.getKey("/NeedAppearances").isBool() &&
                                              form.getKey("/NeedAppearances").getBoolValue());
                Handle merged = out.getRoot().getKey("/AcroForm");
                if (merged.isDictionary()) {
                    if (!merged.hasKey("/DA") && form.getKey("/DA").isString())
                        merged.replaceKey("/DA", form.getKey("/DA").shallowCopy());
                    Handle dr = merged.getKey("/DR");
                    if (!dr.isDictionary()) {
                        dr = Handle::newDictionary();
                        merged.replaceKey("/DR", dr);
                    }
                    Handle fonts = dr.getKey("/Font");
                    if (!fonts.isDictionary()) {
                        fonts = Handle::newDictionary();
                        dr.replaceKey("/Font", fonts);
                    }
                    if (form.getKey("/DR").isDictionary())
                        add_missing(out, *in.pdf, fonts, form.getKey("/DR").getKey("/Font"));
                }
            }
        }
        if (appearances) out_form.setNeedAppearances(true);

        merge_structure(out, inputs);
        merge_outlines(out, inputs, parts);

        std::vector<Handle> labels;
        for (Input& in : inputs) {
            if (in.count == 0) continue;
            QPDFPageLabelDocumentHelper own(*in.pdf);
            if (own.hasPageLabels()) {
                own.getLabelsForPageRange(0, static_cast<long long>(in.count) - 1, static_cast<long long>(in.first),
                                          labels);
                continue;
            }
            // A part without labels numbers its pages from 1, as a reader would have shown it.
            Handle arabic = Handle::newDictionary();
            arabic.replaceKey("/S", Handle::newName("/D"));
            labels.push_back(Handle::newInteger(static_cast<long long>(in.first)));
            labels.push_back(arabic);
        }
        if (!labels.empty()) {
            Handle page_labels = Handle::newDictionary();
            page_labels.replaceKey("/Nums", Handle::newArray(labels));
            out.getRoot().replaceKey("/PageLabels", page_labels);
        }
        for (const Input& in : inputs)
            if (Handle lang = in.pdf->getRoot().getKey("/Lang"); lang.isString()) {
                out.getRoot().replaceKey("/Lang", lang.shallowCopy());
                break;
            }
        describe(out, inputs, title, standard);

        QPDFWriter w(out);
        w.setOutputMemory();
        w.setObjectStreamMode(qpdf_o_disable);
        w.setDecodeLevel(qpdf_dl_none);
        w.setCompressStreams(false);
        // PDF/X-4 is PDF 1.6 at most; the copied pages' content is what their 1.6 files held.
        w.setMinimumPDFVersion(standard == Standard::X4 ? "1.6" : "1.7");
        w.write();
        const std::unique_ptr<Buffer> buffer(w.getBuffer());
        Bytes bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
        if (standard != Standard::X4) return bytes;
        // The members' pages already blend in CMYK and carry their trim and bleed boxes: the
        // output intent and the PDF/X keys go on as on a single document's file.
        auto made = pdfx::make_pdfx4(bytes, title.value_or(""));
        if (!made) return std::unexpected(PdfError::writer("the PDF/X-4 output intent couldn't be added"));
        return std::move(*made);
    } catch (const std::exception& e) {
        return std::unexpected(PdfError::writer(e.what()));
    }
}

}  // namespace brivane::pdf
