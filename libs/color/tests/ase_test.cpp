/*
 * Checks the swatch exchange reader and writer against files built byte by byte, and against each
 * other in round trips. The small put helpers append big-endian values to a byte vector; header,
 * block and entry_body combine them into files, including ones whose counts or lengths do not
 * match their contents. The tests go from one exact file through eligibility, lenient reading and
 * refusals to name limits and random damage. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "color/ase.h"

namespace ase_test {

using namespace brivane::color;

namespace {

using namespace std::literals;
using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, static_cast<std::uint16_t>(v >> 16));
    put16(b, static_cast<std::uint16_t>(v));
}
void putf(Bytes& b, float v) { put32(b, std::bit_cast<std::uint32_t>(v)); }
void put(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

// Writes the 12-byte file header. The block count is taken as given rather than counted, so a test
// can announce more blocks than it appends.
Bytes header(std::uint32_t blocks) {
    Bytes b;
    put(b, "ASEF");
    put16(b, 1);
    put16(b, 0);
    put32(b, blocks);
    return b;
}

// A colour entry body: name units (terminator included by the caller), model, components, type.
Bytes entry_body(std::u16string_view units, std::string_view model, std::vector<float> values,
                 std::optional<std::uint16_t> type = 2) {
    Bytes b;
    // The length counts UTF-16 units, not bytes, and includes the terminator: "Red" with its zero
    // unit gives 4.
    put16(b, static_cast<std::uint16_t>(units.size()));
    for (char16_t u : units) put16(b, u);
    put(b, model);
    for (float v : values) putf(b, v);
    // Passing no type ends the body early, as needed for group names and for entries cut short.
    if (type) put16(b, *type);
    return b;
}

// Writes the true body size, so tests of wrong sizes write their block headers by hand.
void block(Bytes& file, std::uint16_t type, const Bytes& body) {
    put16(file, type);
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
}

// Sets named to true because the reader does so, which lets whole swatches be compared after a
// round trip.
Swatch process(std::string name, Color c) {
    return {std::move(name), SwatchValue::Color{c, ColorType::Process}, false, true, false};
}

}  // namespace

// The body size 0x20 is 2 bytes of name length, 8 of name, 4 of model, 16 of components and 2 of
// type; with 12 bytes of file header and 6 of block header the file is 50 bytes.
TEST(Ase, WorkedExample) {
    const std::vector<Swatch> list = {process("Red", Color::cmyk(0, 1, 1, 0))};
    const Bytes want = {0x41, 0x53, 0x45, 0x46, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                        0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x04, 0x00, 0x52, 0x00, 0x65, 0x00, 0x64,
                        0x00, 0x00, 0x43, 0x4D, 0x59, 0x4B, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00,
                        0x00, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
    EXPECT_EQ(ase::write(list), want);
    auto back = ase::read(want);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
}

TEST(Ase, WritesOnlyEligibleSwatches) {
    const Bytes empty = {0x41, 0x53, 0x45, 0x46, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(ase::write({}), empty);
    const auto defaults = swatch::default_swatches();
    const auto bytes = ase::write(defaults);
    auto back = ase::read(bytes);
    ASSERT_TRUE(back);
    // The four locked built-ins are left out, so entry i read back is default i + 4. Fields are
    // compared one by one because the defaults are unnamed while entries read back are named.
    ASSERT_EQ(back->size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ((*back)[i].name, defaults[i + 4].name);
        EXPECT_EQ((*back)[i].value, defaults[i + 4].value);
        EXPECT_TRUE((*back)[i].named);
    }
    // Hidden, locked and tint swatches must be dropped, leaving the last two in order, with the
    // spot type preserved.
    std::vector<Swatch> mixed = {
        process("Hidden", Color::gray(0.5f)),
        process("Locked", Color::gray(0.5f)),
        {"T", SwatchValue::Tint{"Locked", 0.5f}, false, true, false},
        {"Spot", SwatchValue::Color{Color::rgb(0.1f, 0.2f, 0.3f), ColorType::Spot}, false, true, false},
        process("Grey", Color::gray(0.25f))};
    mixed[0].hidden = true;
    mixed[1].locked = true;
    auto round = ase::read(ase::write(mixed));
    ASSERT_TRUE(round);
    ASSERT_EQ(round->size(), 2u);
    EXPECT_EQ((*round)[0], mixed[3]);
    EXPECT_EQ((*round)[1], mixed[4]);
    // Grey is written as 1 − k.
    const Bytes grey = ase::write(std::vector<Swatch>{process("G", Color::gray(0.25f))});
    // The last six bytes are the component and the two-byte type, so comparing four from there
    // checks just the component.
    EXPECT_EQ(std::memcmp(grey.data() + grey.size() - 6, "\x3f\x40\x00\x00", 4), 0);  // 0.75
}

TEST(Ase, ReadsEntries) {
    // Groups and the unknown HSB model count towards the six blocks but yield no swatches, so
    // three remain. The bytes after the sixth block must be ignored.
    Bytes f = header(6);
    block(f, 0xC001, entry_body(u"Group\0"sv, "", {}, std::nullopt));
    block(f, 0x0001, entry_body(u"Lab grey\0"sv, "LAB ", {0.5f, 0, 0}));
    block(f, 0x0001, entry_body(u""sv, "Gray", {0.25f}, 1));
    block(f, 0x0001, entry_body(u"hsb"sv, "HSB ", {0.5f, 0.5f, 0.5f}));
    block(f, 0xC002, {});
    // Several terminators are all stripped from the name, and an entry without a type is read as a
    // process colour.
    block(f, 0x0001, entry_body(u"Tail\0\0\0"sv, "RGB ", {0.1f, 0.2f, 0.3f}, std::nullopt));
    put(f, "trailing garbage");
    auto r = ase::read(f);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    const auto* lab = (*r)[0].value.get<SwatchValue::Color>();
    ASSERT_NE(lab, nullptr);
    ASSERT_NE(lab->color.as_rgb(), nullptr);
    EXPECT_NEAR(lab->color.as_rgb()->r, lab->color.as_rgb()->g, 1e-5f);
    EXPECT_NEAR(lab->color.as_rgb()->g, lab->color.as_rgb()->b, 1e-5f);
    // Lightness is stored as a fraction, so 0.5 in the file stands for L = 50.
    EXPECT_NEAR(lab->color.as_rgb()->r, lab::lab_to_srgb({50, 0, 0})[0], 1e-6f);
    // Gray is stored as lightness, so 0.25 comes back as k = 0.75; type 1 means spot.
    EXPECT_EQ((*r)[1], (Swatch{"", SwatchValue::Color{Color::gray(0.75f), ColorType::Spot}, false, true, false}));
    EXPECT_EQ((*r)[2], process("Tail", Color::rgb(0.1f, 0.2f, 0.3f)));

    // Unpaired surrogate, duplicate names, lower-case model skipped.
    Bytes g = header(3);
    block(g, 0x0001, entry_body(u"A\xD800\0"sv, "CMYK", {0, 0, 0, 1}));
    // Type 7 is unknown and must read like type 2, so both entries compare equal; the second is
    // kept despite its duplicate name.
    block(g, 0x0001, entry_body(u"A\xD800\0"sv, "CMYK", {0, 0, 0, 1}, 7));
    block(g, 0x0001, entry_body(u"rgb\0"sv, "rgb ", {1, 1, 1}));
    auto s = ase::read(g);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->size(), 2u);
    EXPECT_EQ((*s)[0].name, "A\uFFFD");
    EXPECT_EQ((*s)[1], (*s)[0]);

    // A header of zero blocks ignores what follows.
    Bytes z = header(0);
    put(z, "\xff\xff\xff");
    EXPECT_EQ(ase::read(z), std::vector<Swatch>{});
}

TEST(Ase, MalformedFiles) {
    Bytes three_of_two = header(3);
    block(three_of_two, 0x0001, entry_body(u"A\0"sv, "Gray", {0}));
    block(three_of_two, 0x0001, entry_body(u"B\0"sv, "Gray", {0}));

    // The largest possible size with three bytes behind it catches bounds checks that would
    // overflow on adding the size to an offset.
    Bytes long_body = header(1);
    put16(long_body, 1);
    put32(long_body, 0xFFFFFFFF);
    put(long_body, "abc");

    // Announces 65535 units but holds one.
    Bytes name_too_long = header(1);
    block(name_too_long, 1, Bytes{0xFF, 0xFF, 0x00, 0x41});

    Bytes no_name_length = header(1);
    block(no_name_length, 1, Bytes{0x00});

    Bytes no_model = header(1);
    block(no_model, 1, entry_body(u"A\0"sv, "CM", {}, std::nullopt));

    Bytes short_components = header(1);
    Bytes body = entry_body(u"A\0"sv, "CMYK", {0, 0, 0}, std::nullopt);
    block(short_components, 1, body);

    // The entry is complete, so the error must be NotAse rather than Truncated.
    Bytes nan_component = header(1);
    block(nan_component, 1, entry_body(u"A\0"sv, "RGB ", {0, std::nanf(""), 0}));

    Bytes half_header = header(1);
    put16(half_header, 1);
    put16(half_header, 0);

    // The six bytes with a wrong signature expect NotAse although the header is incomplete, so the
    // signature is checked before the length; the eleven-byte case is one short of a full header.
    const struct {
        std::string what;
        Bytes bytes;
        ase::AseError error;
    } cases[] = {
        {"empty", {}, ase::AseError::Truncated},
        {"three bytes", {'A', 'S', 'E'}, ase::AseError::Truncated},
        {"not ASEF", {'A', 'S', 'E', 'X', 0, 1}, ase::AseError::NotAse},
        {"ASEF alone", {'A', 'S', 'E', 'F', 0, 1, 0, 0, 0, 0, 0}, ase::AseError::Truncated},
        {"blocks missing", three_of_two, ase::AseError::Truncated},
        {"body beyond the data", long_body, ase::AseError::Truncated},
        {"name beyond the body", name_too_long, ase::AseError::Truncated},
        {"no name length", no_name_length, ase::AseError::Truncated},
        {"no model", no_model, ase::AseError::Truncated},
        {"short components", short_components, ase::AseError::Truncated},
        {"half a block header", half_header, ase::AseError::Truncated},
        {"component not a number", nan_component, ase::AseError::NotAse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = ase::read(c.bytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(ase::message(ase::AseError::NotAse), "not a swatch exchange file");
    EXPECT_EQ(ase::message(ase::AseError::Truncated), "the file ends early");

    // Every prefix of a valid file is refused cleanly or read.
    const Bytes good = ase::write(swatch::default_swatches());
    // Below twelve bytes the header itself is incomplete, so reading must fail. From twelve on
    // either outcome passes, and the loop only exercises the cut points.
    for (std::size_t n = 0; n < good.size(); ++n) {
        auto r = ase::read(std::span(good).first(n));
        if (n >= 12 && r) continue;
        EXPECT_FALSE(r) << n;
    }
}

TEST(Ase, LongNamesAreCutAtCharacterBoundaries) {
    // The 16-bit length includes the terminator, leaving 65534 units for the name. Here 65533
    // letters plus a surrogate pair need 65535, so the whole character is dropped rather than
    // split; with 65532 letters it just fits.
    std::string name(65533, 'a');
    name += "\xF0\x9F\x98\x80";  // a character of two UTF-16 units that would pass the limit
    const auto bytes = ase::write(std::vector<Swatch>{process(name, Color::gray(1))});
    auto back = ase::read(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0].name, std::string(65533, 'a'));
    std::string fits(65532, 'b');
    fits += "\xF0\x9F\x98\x80";
    auto full = ase::read(ase::write(std::vector<Swatch>{process(fits, Color::gray(1))}));
    ASSERT_TRUE(full);
    EXPECT_EQ((*full)[0].name, fits);
    const std::string huge(70000, 'c');
    auto cut = ase::read(ase::write(std::vector<Swatch>{process(huge, Color::gray(1))}));
    ASSERT_TRUE(cut);
    EXPECT_EQ((*cut)[0].name.size(), ase::MAX_NAME_UNITS);
}

TEST(Ase, CorruptedFilesNeverReadOutOfBounds) {
    // Deterministic random corruptions of a valid file: each is refused or read, within its bytes.
    std::vector<Swatch> list = swatch::default_swatches();
    list.push_back({"Spot \xF0\x9F\x8E\xA8", SwatchValue::Color{Color::rgb(0.1f, 0.2f, 0.3f), ColorType::Spot}, false,
                    true, false});
    const Bytes good = ase::write(list);
    // A fixed seed makes a failing round repeatable.
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at a power of two repeat quickly, so they are
        // dropped.
        return state >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        Bytes b = good;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = next() % b.size();
            switch (next() % 3) {
                case 0: b[at] = static_cast<std::uint8_t>(next()); break;
                case 1: b.resize(at); break;
                default: b[at] ^= static_cast<std::uint8_t>(1u << (next() % 8)); break;
            }
            // A cut at position 0 empties the file, and the next edit would then take a remainder
            // by zero.
            if (b.empty()) break;
        }
        auto r = ase::read(b);
        if (r) {
            // Damage can turn a component into infinity or NaN, and such a file must be refused
            // rather than yield the colour.
            for (const Swatch& s : *r) EXPECT_TRUE(s.value.get<SwatchValue::Color>()->color.is_finite());
        }
    }
}

}  // namespace ase_test
