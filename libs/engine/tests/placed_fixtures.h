#pragma once
// Placed files made by the tests themselves: PNGs drawn pixel by pixel, a one-page PDF with two
// optional-content layers written through qpdf, and graphic frames that show them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "doc/document.h"
#include "doc/item/item.h"
#include "geom/shapes.h"
#include "images/images.h"
#include "images/png_out.h"

namespace brivane::engine::testing {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A width × height PNG whose pixel (x, y) is `at(x, y)` (straight alpha).
inline Bytes png_of(std::uint32_t w, std::uint32_t h, const std::function<Rgba(std::uint32_t, std::uint32_t)>& at) {
    Bytes px(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const Rgba c = at(x, y);
            std::uint8_t* o = &px[(std::size_t(y) * w + x) * 4];
            o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
        }
    }
    return images::encode_png(px, w, h).value();
}

// One page of 100 × 50 points: its left half blue in the layer "Text" (on), its right half red in
// the layer "Guides" (off by default).
inline Bytes two_layer_pdf() {
    QPDF q;
    q.emptyPDF();
    QPDFObjectHandle text = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (Text) >>"));
    QPDFObjectHandle guides = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (Guides) >>"));
    QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
    properties.replaceKey("/t", text);
    properties.replaceKey("/g", guides);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Properties", properties);
    QPDFObjectHandle page = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 50] >>"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(
                        &q, "/OC /t BDC 0 0 1 rg 0 0 50 50 re f EMC /OC /g BDC 1 0 0 rg 50 0 50 50 re f EMC"));
    QPDFPageDocumentHelper(q).addPage(page, false);
    QPDFObjectHandle config = QPDFObjectHandle::newDictionary();
    config.replaceKey("/OFF", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{guides}));
    QPDFObjectHandle oc = QPDFObjectHandle::newDictionary();
    oc.replaceKey("/OCGs", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{text, guides}));
    oc.replaceKey("/D", config);
    q.getRoot().replaceKey("/OCProperties", oc);
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setStaticID(true);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

// A graphic frame on top of document spread 0 with the outline `frame`, showing `bytes` (a new
// asset named `name`) at the size `size`, placed by `xf`. Gives the frame's id.
inline doc::ItemId add_graphic(doc::Document& d, Bytes bytes, std::string name, geom::Rect frame,
                               std::array<double, 2> size, geom::Affine xf = {}) {
    doc::Asset asset;
    asset.id = doc::AssetId{++d.nextId};
    asset.name = std::move(name);
    asset.mime = std::string(images::mime(bytes));
    asset.bytes = std::make_shared<const Bytes>(std::move(bytes));
    const doc::AssetId asset_id = asset.id;
    d.assets[asset_id] = std::make_shared<doc::Asset>(std::move(asset));
    const doc::ItemId id{++d.nextId};
    doc::Item item = doc::Item::new_(id, d.layers.front().id, doc::Shape::Rectangle, geom::shapes::rectangle(frame));
    doc::Graphic g;
    g.asset = asset_id;
    g.size = size;
    g.xf = xf;
    item.content = doc::Content(std::move(g));
    return *d.insert_item(doc::SpreadRef::doc(0), std::move(item));
}

}  // namespace brivane::engine::testing
