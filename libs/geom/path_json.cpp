// JSON forms of the path model.
#include "geom/path.h"
#include "json/record.h"

namespace brivane::geom {
namespace {

constexpr std::string_view POINT_EXPECTATION = R"(a point as [x, y] or {"x": x, "y": y})";

// A point: written [x, y]; read from [x, y] or {"x": x, "y": y} (other keys ignored).
struct WirePoint {
    static json::Status read(const json::Value& v, Point& out, json::ReadMode mode) {
        if (v.is_array()) {
            if (v.size() < 2) return std::unexpected(json::invalid_length(v.size(), POINT_EXPECTATION));
            if (v.size() > 2) return std::unexpected(json::invalid_length(v.size(), "fewer elements in array"));
            if (auto st = json::Codec<double>::read(v[0], out.x, mode); !st) return st;
            return json::Codec<double>::read(v[1], out.y, mode);
        }
        if (v.is_object()) {
            const auto x = v.find("x");
            if (x == v.end()) return std::unexpected(json::missing_field("x"));
            const auto y = v.find("y");
            if (y == v.end()) return std::unexpected(json::missing_field("y"));
            if (auto st = json::Codec<double>::read(*x, out.x, mode); !st) return st;
            return json::Codec<double>::read(*y, out.y, mode);
        }
        return std::unexpected(json::invalid_type(v, POINT_EXPECTATION));
    }
    static void write(const Point& p, json::Sink& s) {
        s.begin_array();
        s.f64(p.x);
        s.f64(p.y);
        s.end_array();
    }
};

// A handle: absent or null means "on the point".
struct WireHandle {
    static json::Status read(const json::Value& v, std::optional<Point>& out, json::ReadMode mode) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        out.emplace();
        return WirePoint::read(v, *out, mode);
    }
    static void write(const std::optional<Point>& p, json::Sink& s) {
        if (p) WirePoint::write(*p, s);
        else s.null();
    }
};

// The stored form of an anchor.
struct AnchorRepr {
    Point p;
    std::optional<Point> in;
    std::optional<Point> out;
    AnchorKind kind = AnchorKind::Corner;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<AnchorRepr>("AnchorRepr", json::field_via<WirePoint>("p", &AnchorRepr::p, required),
                                        json::field_via<WireHandle>("in", &AnchorRepr::in, skip_absent),
                                        json::field_via<WireHandle>("out", &AnchorRepr::out, skip_absent),
                                        BV_FIELD(AnchorRepr, kind, skip_default));
    }
};

bool differs(Point a, Point b) { return a.x != b.x || a.y != b.y; }

}  // namespace
}  // namespace brivane::geom

namespace brivane::json {

Status Codec<geom::Affine>::read(const Value& v, geom::Affine& out, ReadMode mode) {
    return Codec<std::array<double, 6>>::read(v, out.m, mode);
}

void Codec<geom::Affine>::write(const geom::Affine& a, Sink& s) { Codec<std::array<double, 6>>::write(a.m, s); }

Status Codec<geom::Anchor>::read(const Value& v, geom::Anchor& out, ReadMode mode) {
    geom::AnchorRepr r;
    if (auto st = Codec<geom::AnchorRepr>::read(v, r, mode); !st) return st;
    out = geom::Anchor{r.p, r.in.value_or(r.p), r.out.value_or(r.p), r.kind};
    return {};
}

void Codec<geom::Anchor>::write(const geom::Anchor& a, Sink& s) {
    geom::AnchorRepr r{a.point, std::nullopt, std::nullopt, a.kind};
    if (geom::differs(a.handle_in, a.point)) r.in = a.handle_in;
    if (geom::differs(a.handle_out, a.point)) r.out = a.handle_out;
    Codec<geom::AnchorRepr>::write(r, s);
}

Status Codec<geom::PathData>::read(const Value& v, geom::PathData& out, ReadMode mode) {
    return read_record(v, out, mode, "struct PathData");
}

void Codec<geom::PathData>::write(const geom::PathData& p, Sink& s) {
    s.begin_object();
    RecordInfo<geom::PathData>::write_fields(p, s);
    s.end_object();
}

}  // namespace brivane::json
