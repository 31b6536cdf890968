#include "pdf/writer/embed.h"

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdf/writer/document.h"
#include "pdf/pdfx_scan.h"
#include "pdf/writer/image.h"
#include "render/pdf_common.h"

namespace brivane::pdf::writer {

// ---------------------------------------------------------------------------------------------
// Placements

Placements::Placements(Document& doc) : doc_(doc), images_(std::make_unique<Images>(doc)) {}
Placements::~Placements() = default;

void Placements::add_layers(const Array& groups, const Array& off) {
    if (groups.empty()) return;
    groups_.insert(groups_.end(), groups.begin(), groups.end());
    off_.insert(off_.end(), off.begin(), off.end());
    Dict config{{"Name", text("Layers")}};
    if (!off_.empty()) config.set("OFF", off_);
    doc_.set_catalog("OCProperties", Dict{{"OCGs", groups_}, {"D", std::move(config)}});
}

// ---------------------------------------------------------------------------------------------
// Placed files

namespace {

// Direct objects nested deeper than this are dropped (qpdf's parser allows about 500).
constexpr int MAX_NESTING = 64;
// The most objects looked at for what PDF/A-2b cannot take.
constexpr std::size_t MAX_WALKED_OBJECTS = 200'000;

// Keys that lead into the page tree, the structure tree or annotations: never followed.
bool page_tree_link(const std::string& key) {
    return key == "/Parent" || key == "/StructParents" || key == "/StructParent" || key == "/Annots";
}

bool is_page_node(QPDFObjectHandle h) {
    if (!h.isDictionary()) return false;
    auto type = h.getKey("/Type");
    return type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
}

// A pipeline collecting decoded content up to a bound.
class Bounded : public Pipeline {
public:
    explicit Bounded(std::string& out) : Pipeline("bounded", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t len) override {
        if (len > MAX_PAGE_CONTENT - out_.size()) throw std::length_error("page content too large");
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

private:
    std::string& out_;
};

// The page's own box `key` cut to the media box and the visible area, within that area, y down
// from its top left; none when the page has no such box or it has no area there.
std::optional<geom::Rect> page_box(QPDFObjectHandle page, const char* key, const render::pdf::Rect& media,
                                   const render::pdf::Rect& visible) {
    try {
        const auto own = render::pdf::rectangle(page.getKey(key));
        if (!own) return std::nullopt;
        const auto r = render::pdf::intersect(render::pdf::intersect(*own, media), visible);
        if (!(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
        return geom::Rect{r.x0 - visible.x0, visible.y1 - r.y1, r.x1 - visible.x0, visible.y1 - r.y0};
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

struct PlacedPdf::Impl {
    std::string bytes;  // qpdf reads from this copy for the file's whole life
    QPDF qpdf;

    Placements* bound = nullptr;  // the document the maps below belong to
    std::map<QPDFObjGen, Ref> refs;
    std::map<std::uint32_t, std::optional<PageForm>> forms;
    struct Pending {
        QPDFObjectHandle object;
        Ref ref;
        bool resources;
    };
    std::vector<Pending> pending;

    void bind(Placements& p) {
        if (bound == &p) return;
        bound = &p;
        refs.clear();
        forms.clear();
        pending.clear();
        add_layers();
    }

    Document& doc() { return bound->document(); }

    static Object number(double v) {
        if (!std::isfinite(v)) return 0;
        return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
    }

    static Name name_of(const std::string& n) {
        std::string b = n.size() > 0 && n[0] == '/' ? n.substr(1) : n;
        for (auto& c : b)
            if (c == '\0') c = '_';  // a NUL cannot be written in a name
        return Name{std::move(b)};
    }

    Object reference(QPDFObjectHandle h, bool resources) {
        const auto og = h.getObjGen();
        if (auto it = refs.find(og); it != refs.end()) return it->second;
        if (h.isNull() || is_page_node(h)) return Null{};
        const Ref r = doc().reserve();
        refs.emplace(og, r);
        pending.push_back({h, r, resources});
        return r;
    }

    // Our copy of a direct object; indirect ones become references, copied from the work list.
    Object convert(QPDFObjectHandle h, int depth, bool resources = false) {
        if (depth > MAX_NESTING) return Null{};
        if (h.isIndirect()) return reference(h, resources);
        return value(h, depth, resources);
    }

    // The object's own value, whether it is direct or not.
    Object value(QPDFObjectHandle h, int depth, bool resources) {
        switch (h.getTypeCode()) {
            case ::ot_boolean: return h.getBoolValue();
            case ::ot_integer: return static_cast<long long>(h.getIntValue());
            case ::ot_real: return number(h.getNumericValue());
            case ::ot_string: return String{h.getStringValue(), false};
            case ::ot_name: return name_of(h.getName());
            case ::ot_array: {
                Array a;
                for (auto& item : h.aitems()) a.push_back(convert(item, depth + 1));
                return a;
            }
            case ::ot_dictionary: return dict(h, depth, resources);
            default: return Null{};
        }
    }

    Dict dict(QPDFObjectHandle h, int depth, bool resources, bool stream = false) {
        if (auto group = transparency(h)) return *group;
        Dict d;
        for (auto& [key, value] : h.ditems()) {
            if (page_tree_link(key)) continue;
            if (archival() && not_archival(key, value)) continue;
            if (stream && (key == "/Length" || key == "/DL")) continue;
            if (resources && key == "/ColorSpace" && default_spaces()) {
                d.set("ColorSpace", colour_spaces(value, depth + 1));
                continue;
            }
            d.set(name_of(key).bytes, convert(value, depth + 1, key == "/Resources"));
        }
        if (resources && default_spaces() && !d.find("ColorSpace")) d.set("ColorSpace", colour_spaces({}, depth + 1));
        return d;
    }

    // PDF/A-2b forbids image interpolation and transfer functions other than /Default; both are
    // left out of the copy (the page then draws without them).
    static bool not_archival(const std::string& key, QPDFObjectHandle value) {
        if (key == "/Interpolate") return true;
        return (key == "/TR" || key == "/TR2") && !value.isNameAndEquals("/Default");
    }

    bool archival() const { return bound->document().settings().pdfa2b; }
    // PDF/A-2b: device CMYK in placed content is read through the generic CMYK profile.
    bool default_cmyk() const { return archival(); }
    // PDF/X-4: device RGB in placed content (a placed page, an SVG drawn through one) is read
    // as the file's one sRGB space, which the output intent converts like our own RGB.
    std::optional<Ref> default_rgb() const {
        if (!bound->document().settings().pdfx4) return std::nullopt;
        const Object space = bound->document().rgb_space();
        if (const Ref* srgb = space.get<Ref>()) return *srgb;
        return std::nullopt;
    }
    bool default_spaces() const { return default_cmyk() || default_rgb(); }

    // The resources' colour spaces with the defaults the file's standard asks for; a default
    // the placed file defines itself is kept.
    Dict colour_spaces(QPDFObjectHandle h, int depth) {
        Dict d;
        if (h.isDictionary())
            for (auto& [key, value] : h.ditems()) d.set(name_of(key).bytes, convert(value, depth + 1));
        if (default_cmyk() && !d.find("DefaultCMYK")) d.set("DefaultCMYK", bound->images().cmyk_profile());
        if (const auto srgb = default_rgb(); srgb && !d.find("DefaultRGB")) d.set("DefaultRGB", *srgb);
        return d;
    }

    // A transparency group in our own exact bytes (knockout kept after them).
    static std::optional<Dict> transparency(QPDFObjectHandle h) {
        if (!h.getKey("/S").isNameAndEquals("/Transparency")) return std::nullopt;
        auto type = h.getKey("/Type");
        if (!type.isNull() && !type.isNameAndEquals("/Group")) return std::nullopt;
        auto i = h.getKey("/I");
        const bool isolated = i.isBool() && i.getBoolValue();
        const bool gray = h.getKey("/CS").isNameAndEquals("/DeviceGray");
        Dict g = transparency_group(isolated, gray ? GroupSpace::DeviceGray : GroupSpace::DeviceRGB);
        auto k = h.getKey("/K");
        if (k.isBool() && k.getBoolValue()) g.set("K", true);
        return g;
    }

    // Writes every object the work list holds; a damaged one becomes null.
    void drain() {
        while (!pending.empty()) {
            Pending p = std::move(pending.back());
            pending.pop_back();
            try {
                if (p.object.isStream()) {
                    Dict d = dict(p.object.getDict(), 1, p.resources, true);
                    auto data = p.object.getRawStreamData();
                    doc().put_stream(p.ref, std::move(d),
                                     {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()}, false);
                } else {
                    doc().put(p.ref, value(p.object, 1, p.resources));
                }
            } catch (...) {
                doc().put(p.ref, Null{});
            }
        }
    }

    // The placed file's layers, with their default visibility, into the catalog.
    void add_layers() {
        try {
            auto props = qpdf.getRoot().getKey("/OCProperties");
            if (!props.isDictionary()) return;
            Array groups, off;
            auto list = props.getKey("/OCGs");
            if (list.isArray())
                for (auto& g : list.aitems())
                    if (g.isIndirect() && g.isDictionary()) groups.push_back(reference(g, false));
            auto offs = props.getKey("/D").getKey("/OFF");
            if (offs.isArray())
                for (auto& g : offs.aitems())
                    if (g.isIndirect() && g.isDictionary()) off.push_back(reference(g, false));
            drain();
            bound->add_layers(groups, off);
        } catch (...) {
        }
    }

    // What PDF/A-2b forbids in a page's resources and the copy cannot mend: fonts without
    // their font program, JavaScript. Walks every object the resources reach, once each, up to
    // a budget of objects (past it the rest is not looked at).
    std::vector<std::string> unrepairable(std::uint32_t index) {
        std::vector<std::string> found;
        auto add = [&](std::string text) {
            if (std::find(found.begin(), found.end(), text) == found.end()) found.push_back(std::move(text));
        };
        try {
            const auto g = render::pdf::page_geometry(qpdf, index);
            if (!g) return found;
            QPDFPageObjectHelper helper(QPDFObjectHandle(g->page));
            std::vector<std::pair<QPDFObjectHandle, int>> work{{helper.getAttribute("/Resources", false), 0}};
            std::set<QPDFObjGen> seen;
            std::size_t budget = MAX_WALKED_OBJECTS;
            while (!work.empty() && budget > 0) {
                auto [h, depth] = work.back();
                work.pop_back();
                if (depth > MAX_NESTING) continue;
                if (h.isIndirect() && !seen.insert(h.getObjGen()).second) continue;
                --budget;
                if (h.isArray()) {
                    for (auto& item : h.aitems()) work.emplace_back(item, depth + 1);
                    continue;
                }
                QPDFObjectHandle d = h.isStream() ? h.getDict() : h;
                if (!d.isDictionary() || is_page_node(d)) continue;
                if (d.hasKey("/JS") || d.getKey("/S").isNameAndEquals("/JavaScript")) add("JavaScript");
                if ((d.getKey("/Type").isNameAndEquals("/Font") || d.hasKey("/BaseFont")) && !pdfx::font_embedded(d)) {
                    QPDFObjectHandle base = d.getKey("/BaseFont");
                    add(base.isName() ? fmt::format("a font that is not embedded ({})", base.getName().substr(1))
                                      : std::string("a font that is not embedded"));
                }
                for (auto& [key, value] : d.ditems())
                    if (!page_tree_link(key)) work.emplace_back(value, depth + 1);
            }
        } catch (...) {
            // What could not be read is not copied either.
        }
        return found;
    }

    std::optional<PageForm> make_page(std::uint32_t index) {
        const auto g = render::pdf::page_geometry(qpdf, index);
        if (!g) return std::nullopt;
        const auto& v = g->visible;
        if (!(v.width() > 1.0 / 4096) || !(v.height() > 1.0 / 4096)) return std::nullopt;
        std::string content;
        Object resources;
        Object group;
        Object filter, parms;  // of a single content stream copied raw
        bool raw = false;
        try {
            QPDFPageObjectHelper helper(QPDFObjectHandle(g->page));
            auto contents = QPDFObjectHandle(g->page).getKey("/Contents");
            if (contents.isArray() && contents.getArrayNItems() == 1) contents = contents.getArrayItem(0);
            if (contents.isStream()) {
                // One stream: its bytes as they are, with their filters.
                auto data = contents.getRawStreamData();
                content.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
                filter = convert(contents.getDict().getKey("/Filter"), 1);
                parms = convert(contents.getDict().getKey("/DecodeParms"), 1);
                raw = true;
            } else {
                Bounded sink(content);
                helper.pipeContents(&sink);
            }
            auto res = helper.getAttribute("/Resources", false);
            resources = dict(res.isDictionary() ? res : QPDFObjectHandle::newDictionary(), 1, true);
            auto grp = QPDFObjectHandle(g->page).getKey("/Group");
            if (grp.isDictionary()) group = convert(grp, 1);
            drain();
        } catch (...) {
            drain();
            return std::nullopt;
        }
        PageForm out;
        Array matrix;
        switch (g->rotation) {
            case 90:
                matrix = {0, -1, 1, 0, number(-v.y0), number(v.x1)};
                out.width = v.height(), out.height = v.width();
                break;
            case 180:
                matrix = {-1, 0, 0, -1, number(v.x1), number(v.y1)};
                out.width = v.width(), out.height = v.height();
                break;
            case 270:
                matrix = {0, 1, -1, 0, number(v.y1), number(-v.x0)};
                out.width = v.height(), out.height = v.width();
                break;
            default:
                matrix = {1, 0, 0, 1, number(-v.x0), number(-v.y0)};
                out.width = v.width(), out.height = v.height();
        }
        Dict d{{"Type", name("XObject")},
               {"Subtype", name("Form")},
               {"BBox", Array{number(v.x0), number(v.y0), number(v.x1), number(v.y1)}},
               {"Matrix", std::move(matrix)},
               {"Resources", std::move(resources)}};
        if (!std::holds_alternative<Null>(group.value())) d.set("Group", std::move(group));
        if (raw && !std::holds_alternative<Null>(filter.value())) {
            d.set("Filter", std::move(filter));
            if (!std::holds_alternative<Null>(parms.value())) d.set("DecodeParms", std::move(parms));
        }
        out.form = doc().add_stream(std::move(d), content, !raw && doc().settings().compress);
        if (g->rotation == 0) {
            out.trim = page_box(QPDFObjectHandle(g->page), "/TrimBox", g->media, v);
            out.bleed = page_box(QPDFObjectHandle(g->page), "/BleedBox", g->media, v);
        }
        return out;
    }
};

PlacedPdf::PlacedPdf() : impl_(std::make_unique<Impl>()) {}
PlacedPdf::~PlacedPdf() = default;

std::expected<std::shared_ptr<PlacedPdf>, std::string> PlacedPdf::open(ByteView bytes) {
    std::shared_ptr<PlacedPdf> p(new PlacedPdf());
    p->impl_->bytes.assign(as_text(bytes));
    try {
        auto& q = p->impl_->qpdf;
        q.setSuppressWarnings(true);
        q.processMemoryFile("placed PDF", p->impl_->bytes.data(), p->impl_->bytes.size(), "");
        (void)q.getAllPages();  // a file without a readable page tree fails here, not later
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string("unreadable PDF"));
    }
    return p;
}

std::pair<int, int> PlacedPdf::version() const {
    try {
        const std::string v = impl_->qpdf.getPDFVersion();
        const auto dot = v.find('.');
        if (dot == std::string::npos) return {1, 0};
        return {std::stoi(v.substr(0, dot)), std::stoi(v.substr(dot + 1))};
    } catch (...) {
        return {1, 0};
    }
}

std::uint32_t PlacedPdf::page_count() const {
    try {
        return static_cast<std::uint32_t>(impl_->qpdf.getAllPages().size());
    } catch (...) {
        return 0;
    }
}

std::vector<std::string> PlacedPdf::unrepairable(std::uint32_t index) { return impl_->unrepairable(index); }

std::optional<PageForm> PlacedPdf::page(Placements& placements, std::uint32_t index) {
    impl_->bind(placements);
    if (auto it = impl_->forms.find(index); it != impl_->forms.end()) return it->second;
    auto form = impl_->make_page(index);
    impl_->forms.emplace(index, form);
    return form;
}

}  // namespace brivane::pdf::writer
