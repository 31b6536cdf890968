#pragma once
// What the IDML reader and writer share at the root: Base64 for embedded images, recognising
// what an embedded file is, and the reader's error type.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pkg/base64.h"
#include "pkg/warning.h"

namespace brivane::idml {

// Base64 in lines of 76 characters, as the `Contents` of an embedded image.
inline std::string base64_encode(std::span<const std::uint8_t> bytes) { return pkg::base64_encode(bytes, 76); }
using pkg::base64_decode;

struct ImagePixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImagePixels&) const = default;
};

struct SniffedImage {
    std::optional<std::string_view> mime;  // a static string
    std::optional<ImagePixels> size;       // only where the header tells
    bool operator==(const SniffedImage&) const = default;
};

// PNG, JPEG, GIF, WebP, TIFF or PDF by signature, with the pixel size of PNG, JPEG and GIF.
// Reads nothing past the end of `bytes`.
SniffedImage sniff_image(std::span<const std::uint8_t> bytes);

class IdmlError {
public:
    enum class Kind : std::uint8_t { NotPackage, BadPart, Invalid };

    // A text given as a finished text is its own template.
    static IdmlError not_package(std::string text) { return {Kind::NotPackage, {}, pkg::plain(std::move(text))}; }
    static IdmlError not_package(pkg::Warning text) { return {Kind::NotPackage, {}, std::move(text)}; }
    static IdmlError bad_part(std::string part, std::string text) {
        return {Kind::BadPart, std::move(part), pkg::plain(std::move(text))};
    }
    static IdmlError bad_part(std::string part, pkg::Warning text) {
        return {Kind::BadPart, std::move(part), std::move(text)};
    }
    static IdmlError invalid(std::string text) { return {Kind::Invalid, {}, pkg::plain(std::move(text))}; }
    static IdmlError invalid(pkg::Warning text) { return {Kind::Invalid, {}, std::move(text)}; }

    Kind kind() const { return kind_; }
    // "not an IDML package: {}", "IDML part {}: {}" or "invalid IDML document: {}".
    std::string message() const;
    // The message as one template and its values (the part's name, then the reason's own), for a
    // caller that tells it in another language: its text is `message()`.
    pkg::Warning reason() const;
    // Equal when they say the same: the template kept beside the text does not count.
    bool operator==(const IdmlError& o) const { return kind_ == o.kind_ && part_ == o.part_ && text_ == o.text_; }

private:
    IdmlError(Kind kind, std::string part, pkg::Warning text)
        : kind_(kind), part_(std::move(part)), text_(text.text()), said_(std::move(text)) {}
    Kind kind_;
    std::string part_;
    std::string text_;
    pkg::Warning said_;
};

}  // namespace brivane::idml
