// IDML parts as they are read: the bytes parse to a tree or are refused with a message; a tree
// that parses writes out and parses back to the same tree (up to the writer's indentation, and
// a carriage return in text read back as a line feed). The same bytes go through image
// recognition and Base64 decoding, which take any bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "idml/idml.h"
#include "idml/xml.h"

namespace fuzz_idml_xml {

using brivane::fuzz::check;
namespace idml = brivane::idml;
namespace xml = brivane::idml::xml;

namespace {

// Text with line breaks as a reader sees them, and without the indentation the writer adds to
// elements that hold elements.
xml::El comparable(xml::El e) {
    bool elements = false;
    for (const xml::Node& n : e.children) elements = elements || std::holds_alternative<xml::El>(n.value);
    std::vector<xml::Node> kept;
    for (xml::Node& n : e.children) {
        if (auto* child = std::get_if<xml::El>(&n.value)) {
            kept.emplace_back(comparable(std::move(*child)));
            continue;
        }
        auto* t = std::get_if<xml::Node::Text>(&n.value);
        if (!t) {
            kept.push_back(std::move(n));
            continue;
        }
        std::string text;
        for (std::size_t i = 0; i < t->text.size(); ++i) {
            if (t->text[i] != '\r') text += t->text[i];
            else if (i + 1 == t->text.size() || t->text[i + 1] != '\n') text += '\n';
        }
        if (elements) {
            const auto first = text.find_first_not_of(" \t\n");
            if (first == std::string::npos) continue;
            text = text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
        }
        kept.emplace_back(xml::Node::Text{std::move(text)});
    }
    e.children = std::move(kept);
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto tree = xml::parse(bytes);
    if (!tree) {
        check(!tree.error().empty(), "an error without a message");
    } else {
        std::string written;
        tree->write(written, 0);
        const auto again = xml::parse(written);
        check(again.has_value(), "a written tree does not parse", again ? written : again.error() + "\n" + written);
        check(comparable(*again) == comparable(*tree), "the tree reads back different", written);
    }

    const auto sniffed = idml::sniff_image(std::span(data, size));
    check(sniffed.mime.has_value() || !sniffed.size, "a size without a type");
    const auto decoded = idml::base64_decode(bytes);
    check(decoded.size() <= size * 3 / 4, "more bytes decoded than the text holds");
    check(idml::base64_decode(idml::base64_encode(decoded)) == decoded, "Base64 does not round-trip");
    return 0;
}

}  // namespace fuzz_idml_xml
