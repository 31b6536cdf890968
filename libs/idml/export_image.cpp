/*
 * Builds the element for a placed image or PDF and, inside it, the link element that records where
 * its data comes from. Ex::image_el decides once whether the bytes travel inside the package, and
 * that answer drives both the Contents property and the link's StoredState, so the two agree. Two
 * helpers supply the link's URI and its format name.
 */
#include <string>

#include "doc/item/graphic.h"
#include "doc/resources.h"
#include "idml/export.h"
#include "idml/idml.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

// A linked path as a "file:" URI; a link with a URI scheme stays as it is.
std::string link_uri(std::string_view path) {
    // A colon marks a URI scheme unless the path starts with a slash or has the colon as its
    // second character, as a drive letter does. So "C:\a b.png" becomes "file:C:/a%20b.png", while
    // "abc:def" comes back unchanged.
    const bool file_path =
        path.find(':') == std::string_view::npos || path.starts_with('/') || (path.size() > 1 && path[1] == ':');
    if (!file_path) return std::string(path);
    std::string out = "file:";
    for (char c : path) {
        switch (c) {
            case '\\': out += '/'; break;
            case ' ': out += "%20"; break;
            case '#': out += "%23"; break;
            case '%': out += "%25"; break;
            default: out += c;
        }
    }
    return out;
}

std::string_view format_name(std::string_view mime) {
    if (mime == "application/pdf") return "Adobe Portable Document Format (PDF)";
    if (mime == "image/jpeg") return "JPEG";
    if (mime == "image/tiff") return "TIFF";
    if (mime == "image/gif") return "GIF";
    return "Portable Network Graphics (PNG)";
}

}  // namespace

El Ex::image_el(const doc::Asset& asset, const doc::Graphic& graphic) {
    El image(asset.mime == "application/pdf" ? "PDF" : "Image");
    image.set("Self", uid(next_id()));
    const double w = graphic.size[0], h = graphic.size[1];
    // 600 pixels across a width of 144 points gives 600 * 72 / 144 = 300. The tests on w and h
    // keep a zero size out of the division.
    if (asset.pixels && w > 0 && h > 0)
        image.set("ActualPpi", names::pt((*asset.pixels)[0] * 72.0 / w, (*asset.pixels)[1] * 72.0 / h));
    image.set("ItemTransform", affine_s(graphic.xf));

    std::vector<Node> props;
    const auto bytes = asset.data();
    // An asset without a link is embedded even when embed_images is off, because no other source
    // could be named for it. An asset without bytes is not embedded in either case.
    const bool embed = !bytes.empty() && (embed_images || !asset.link);
    if (embed) {
        El contents("Contents");
        contents.children.emplace_back(Node::CData{base64_encode(bytes)});
        props.emplace_back(std::move(contents));
    }
    El bounds("GraphicBounds");
    bounds.set("Left", "0");
    bounds.set("Top", "0");
    bounds.set("Right", names::num(w));
    bounds.set("Bottom", names::num(h));
    props.emplace_back(std::move(bounds));
    image = with_props(std::move(image), std::move(props));

    El link("Link");
    link.set("Self", uid(next_id()));
    link.set("AssetURL", "$ID/");
    link.set("AssetID", "$ID/");
    link.set("LinkResourceURI", asset.link ? link_uri(*asset.link) : "file:" + asset.name);
    link.set("LinkResourceFormat", "$ID/" + std::string(format_name(asset.mime)));
    link.set("StoredState", embed ? "Embedded" : "Normal");
    link.set("LinkClassID", "35906");
    link.set("LinkClientID", "257");
    link.set("LinkResourceModified", "false");
    link.set("LinkObjectModified", "false");
    link.set("ShowInUI", "true");
    link.set("CanEmbed", "true");
    link.set("CanUnembed", "true");
    link.set("CanPackage", "true");
    link.set("ImportPolicy", "NoAutoImport");
    link.set("ExportPolicy", "NoAutoExport");
    image.children.emplace_back(std::move(link));
    return image;
}

}  // namespace brivane::idml::export_
