#pragma once
// Draws one page through the surface and reads it back with qpdf: the content stream as
// operators with their operands, the objects the page refers to, and the checks of qpdf and
// Ghostscript on the file.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdf/writer/document.h"
#include "pdf/writer/surface.h"
#include "support.h"

namespace brivane::pdf::test {

// One operator and its operands as qpdf reads them back ("0.5 0 1 rg").
struct Op {
    std::string op;
    mutable std::vector<QPDFObjectHandle> operands;  // qpdf's accessors are not const

    float num(std::size_t i) const { return static_cast<float>(operands.at(i).getNumericValue()); }
    // The operator with its operands as text: "q", "/G5 gs", "[3 2] 0 d".
    std::string text() const {
        std::string s;
        for (auto& o : operands) s += o.unparse() + " ";
        return s + op;
    }
};

class Collector : public QPDFObjectHandle::ParserCallbacks {
public:
    std::vector<Op> ops;
    void handleObject(QPDFObjectHandle o) override {
        if (o.isOperator()) {
            ops.push_back({o.getOperatorValue(), std::move(pending_)});
            pending_.clear();
        } else {
            pending_.push_back(o);
        }
    }
    void handleEOF() override {}

private:
    std::vector<QPDFObjectHandle> pending_;
};

inline std::vector<Op> parse_ops(QPDFObjectHandle stream) {
    Collector c;
    QPDFObjectHandle::parseContentStream(stream, &c);
    return c.ops;
}

// A file of one page drawn by `draw`, read back.
struct Drawn {
    Bytes bytes;
    std::shared_ptr<QPDF> pdf;
    mutable QPDFObjectHandle page;
    std::vector<Op> ops;

    // The page's resource of a category ("XObject") and name ("X5").
    QPDFObjectHandle resource(const std::string& category, const std::string& name) const {
        return page.getKey("/Resources").getKey("/" + category).getKey("/" + name);
    }
    // The operators of the page's content as text, one string each.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& o : ops) out.push_back(o.text());
        return out;
    }
    std::string_view text() const { return as_text(bytes); }
};

inline Drawn draw_page(const std::function<void(writer::Surface&, writer::Document&)>& draw, float width = 200,
                       float height = 100, writer::Settings settings = {}) {
    settings.compress = false;
    writer::Document doc(settings);
    writer::Resources res(doc);
    const writer::Ref ref = doc.reserve();
    writer::Surface surface(res, ref, width, height);
    draw(surface, doc);
    writer::Page page;
    page.width = width;
    page.height = height;
    surface.finish(page);
    doc.put_page(ref, page);
    auto bytes = doc.finish();
    Drawn d;
    if (!bytes) {
        ADD_FAILURE() << "writer error: " << bytes.error();
        return d;
    }
    d.bytes = std::move(*bytes);
    d.pdf = std::make_shared<QPDF>();
    d.pdf->processMemoryFile("drawn", reinterpret_cast<const char*>(d.bytes.data()), d.bytes.size());
    d.page = QPDFPageDocumentHelper(*d.pdf).getAllPages().at(0).getObjectHandle();
    d.ops = parse_ops(d.page.getKey("/Contents"));
    return d;
}

inline Drawn draw_page(const std::function<void(writer::Surface&)>& draw, float width = 200, float height = 100,
                       writer::Settings settings = {}) {
    return draw_page([&](writer::Surface& s, writer::Document&) { draw(s); }, width, height, std::move(settings));
}

// qpdf --check and Ghostscript both accept the file.
inline void expect_valid(std::string_view name, ByteView bytes) {
    const auto q = qpdf_check(std::string(name) + ".pdf", bytes);
    EXPECT_EQ(q.status, 0) << name << ": " << q.output;
    const auto g = ghostscript(std::string(name) + ".pdf", bytes);
    EXPECT_EQ(g.status, 0) << name << ": " << g.output;
}

}  // namespace brivane::pdf::test
