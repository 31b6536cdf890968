/*
 * Checks the low-level helpers of the IDML library: base64 in both directions, the recognition of
 * an image's type and pixel size from its leading bytes, and the wording of errors. The sniffing
 * test builds tiny files by hand, runs them through one table and then cuts a JPEG at each
 * possible length. The tests share no state, so their order does not matter.
 */
#include "idml/idml.h"

#include <gtest/gtest.h>

namespace idml_test {

using namespace brivane::idml;
using Bytes = std::vector<std::uint8_t>;

// Taking ints lets character literals and values above 127 stand in one list without narrowing
// errors; the cast keeps the low byte. pad_to can lengthen the result with zeros but never
// shortens it.
Bytes bytes(std::initializer_list<int> values, std::size_t pad_to = 0) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
    if (b.size() < pad_to) b.resize(pad_to, 0);
    return b;
}

TEST(Idml, Base64InLinesOf76) {
    // 58 bytes are 19 full groups of three and one byte over, so 20 groups of four characters: 80,
    // plus one line break after the 76th, gives 81. The odd byte is what causes the two padding
    // signs.
    Bytes data(58);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const std::string text = base64_encode(data);
    EXPECT_EQ(text.size(), 81u);
    EXPECT_EQ(text.find('\n'), 76u);
    EXPECT_TRUE(text.ends_with("=="));
    EXPECT_EQ(base64_decode(text), data);
    // 57 bytes fill exactly one line of 76 characters, and a full last line gets no break after
    // it.
    data.resize(57);
    EXPECT_EQ(base64_encode(data).size(), 76u);
    EXPECT_EQ(base64_encode(data).find('\n'), std::string::npos);
}

TEST(Idml, SniffImage) {
    // Width and height are big-endian at bytes 16 and 20: 0, 0, 1, 2 is 258 and 0, 0, 3, 4 is 772.
    const Bytes png = bytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 2, 0, 0, 3, 4});
    // One byte short of the full height, so the type is still known but the size is not.
    const Bytes png23(png.begin(), png.begin() + 23);
    // A JPEG with an APP0 segment, then a start-of-frame (baseline 0xC0 or progressive 0xC2).
    auto jpeg = [](int sof) {
        // The APP0 length of 4 counts its own two bytes, so the next marker is at 2 + 2 + 4 = 8.
        // The frame stores height 30 before width 40, the reverse of ImagePixels.
        return bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, sof, 0, 17, 8, 0, 30, 0, 40, 3, 0, 0});
    };
    // The frame starts at byte 2 and its width ends with the last byte, yet ten bytes from there
    // would need a length of 12.
    const Bytes jpeg11 = bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0, 30, 0, 40});
    // The segment length leads past the end: the scan stops without reading it.
    const Bytes jpeg_far = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xC0, 0, 17, 8, 0, 30, 0, 40});
    // A start-of-frame at byte 11: the scan needs ten bytes from there, so one more byte makes it seen.
    const Bytes jpeg_edge = bytes({0xFF, 0xD8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xC0, 0, 17, 8, 0, 30, 0, 40});
    // The frame at byte 11 needs 21 bytes; jpeg_edge has 20 and this copy has 21.
    Bytes jpeg_late = jpeg_edge;
    jpeg_late.push_back(0);
    struct Case {
        const char* what;
        Bytes data;
        SniffedImage expected;
    };
    const Case cases[] = {
        {"PNG", png, {"image/png", ImagePixels{258, 772}}},
        {"PNG of 23 bytes", png23, {"image/png", std::nullopt}},
        {"baseline JPEG", jpeg(0xC0), {"image/jpeg", ImagePixels{40, 30}}},
        {"progressive JPEG", jpeg(0xC2), {"image/jpeg", ImagePixels{40, 30}}},
        {"JPEG marker 0xC4 is no frame", jpeg(0xC4), {"image/jpeg", std::nullopt}},
        {"JPEG marker 0xC8 is no frame", jpeg(0xC8), {"image/jpeg", std::nullopt}},
        {"JPEG of 11 bytes", jpeg11, {"image/jpeg", std::nullopt}},
        {"JPEG with a segment past the end", jpeg_far, {"image/jpeg", std::nullopt}},
        {"JPEG whose frame lies beyond the scan", jpeg_edge, {"image/jpeg", std::nullopt}},
        {"JPEG whose frame the scan reaches", jpeg_late, {"image/jpeg", ImagePixels{40, 30}}},
        {"GIF87a", bytes({'G', 'I', 'F', '8', '7', 'a', 0x10, 0x01, 0x20, 0x00}), {"image/gif", ImagePixels{272, 32}}},
        {"GIF89a", bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 2, 0, 0, 0}), {"image/gif", ImagePixels{1, 2}}},
        {"GIF of 9 bytes", bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 2}), {}},
        {"WebP", bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}), {"image/webp", std::nullopt}},
        {"RIFF but no WebP", bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}), {}},
        {"TIFF little-endian", bytes({'I', 'I', 42, 0}), {"image/tiff", std::nullopt}},
        {"TIFF big-endian", bytes({'M', 'M', 0, 42}), {"image/tiff", std::nullopt}},
        {"PDF", bytes({'%', 'P', 'D', 'F', '-'}), {"application/pdf", std::nullopt}},
        {"one byte", bytes({0xFF}), {}},
        {"nothing", {}, {}},
        {"three bytes", bytes({'%', 'P', 'D'}), {}},
        {"text", bytes({'h', 'e', 'l', 'l', 'o'}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sniff_image(c.data), c.expected) << c.what;

    // The scan reads nothing past the end: every prefix of a JPEG, each in a buffer of its own
    // size for the address sanitizer to watch.
    const Bytes whole = jpeg(0xC2);
    // Length 0 is included, and the two signature bytes are enough for a type, hence the n >= 2
    // below.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        const auto copy = std::make_unique<std::uint8_t[]>(n);
        std::copy_n(whole.begin(), n, copy.get());
        const SniffedImage s = sniff_image(std::span<const std::uint8_t>(copy.get(), n));
        EXPECT_EQ(s.mime.has_value(), n >= 2) << n;
    }
}

TEST(Idml, ErrorMessages) {
    EXPECT_EQ(IdmlError::not_package("no designmap.xml").message(), "not an IDML package: no designmap.xml");
    EXPECT_EQ(IdmlError::bad_part("Stories/Story_u1.xml", "empty document").message(),
              "IDML part Stories/Story_u1.xml: empty document");
    EXPECT_EQ(IdmlError::invalid("no spreads").message(), "invalid IDML document: no spreads");
}

}  // namespace idml_test
