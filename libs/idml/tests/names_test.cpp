/*
 * The tests cover the translation between the words, numbers and identifiers of IDML and the
 * values of the model. Each one runs a table of inputs through a function and compares the
 * results. Style names, layer colors and nested-style ends are checked in both directions, and
 * values written out are read back where the mapping allows it. Stroke types and the word tables
 * are checked for reading only, the latter through check_table, which also tries words that no
 * table knows.
 */
#include "idml/names.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace names_test {

using namespace brivane;
using namespace brivane::idml;
using namespace brivane::idml::names;

TEST(Names, Numbers) {
    const double inf = std::numeric_limits<double>::infinity();
    // num writes plain decimals with at most nine places, no exponent and no trailing zeros.
    // Infinities and nan become 0, and so does whatever rounds to zero, without a minus sign:
    // -1e-10 gives 0. Halves at the tenth place go away from zero, so 0.0000000015 gives
    // 0.000000002. The float 0.3 times 100 keeps its error, because that error is already visible
    // within nine places.
    const std::pair<double, const char*> cases[] = {
        {inf, "0"},
        {-inf, "0"},
        {std::nan(""), "0"},
        {-0.0, "0"},
        {1e-10, "0"},
        {-0.0000000001, "0"},
        {0.1 + 0.2, "0.3"},
        {1e15, "1000000000000000"},
        {-2.5, "-2.5"},
        {1.0 / 3.0, "0.333333333"},
        {2.0000000004, "2"},
        {72.0, "72"},
        {-3.0, "-3"},
        {1e-9, "0.000000001"},
        {0.0000000015, "0.000000002"},
        {-0.0000000015, "-0.000000002"},
        {double(0.3f) * 100, "30.000001192"},
        {1234.5678, "1234.5678"},
        {1e20, "99999999999999980000"},  // rounding to nine decimals divides by 1e9
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(num(value), text) << value;
    // Both coordinates go through the same number format, joined by one space, so a negative zero
    // loses its sign here too.
    EXPECT_EQ(pt(0, -0.0), "0 0");
    EXPECT_EQ(pt(1.5, -2), "1.5 -2");
}

TEST(Names, StyleIdentifiers) {
    struct Case {
        std::string_view kind;
        StylePairs pairs;
        const char* name;
        const char* self;
    };
    // A name found in the pairs is replaced by its $ID form. In other names a slash becomes a
    // colon, and then colon and percent are escaped: Heads/Title turns into Heads:Title and then
    // Heads%3aTitle. Escaping has to come after the replacement, or the colon would stay bare.
    const Case cases[] = {
        {"ParagraphStyle", PARAGRAPH_STYLES, "[No Paragraph Style]", "ParagraphStyle/$ID/[No paragraph style]"},
        {"ParagraphStyle", PARAGRAPH_STYLES, "[Basic Paragraph]", "ParagraphStyle/$ID/NormalParagraphStyle"},
        {"ParagraphStyle", PARAGRAPH_STYLES, "A:B", "ParagraphStyle/A%3aB"},
        {"ParagraphStyle", PARAGRAPH_STYLES, "Heads/Title", "ParagraphStyle/Heads%3aTitle"},
        {"CharacterStyle", CHARACTER_STYLES, "50%", "CharacterStyle/50%25"},
        {"CharacterStyle", CHARACTER_STYLES, "[None]", "CharacterStyle/$ID/[No character style]"},
        {"ObjectStyle", OBJECT_STYLES, "[None]", "ObjectStyle/$ID/[None]"},
        {"ObjectStyle", OBJECT_STYLES, "[Basic Text Frame]", "ObjectStyle/$ID/[Normal Text Frame]"},
        {"TableStyle", TABLE_STYLES, "[Basic Table]", "TableStyle/$ID/[Basic Table]"},
        {"CellStyle", CELL_STYLES, "[None]", "CellStyle/$ID/[None]"},
    };
    for (const Case& c : cases) {
        const std::string self = style_self(c.kind, c.pairs, c.name);
        EXPECT_EQ(self, c.self) << c.name;
        // The way back cuts off the kind and its slash, unescapes, and only then looks up the
        // name. For ParagraphStyle/A%3aB that drops 15 characters, leaves A%3aB and unescapes it
        // to A:B, which reads as A/B.
        const std::string back = style_name_in(c.pairs, unescape_id(self.substr(c.kind.size() + 1)));
        // A colon in a model name does not survive the round trip: A:B and A/B are written alike,
        // and both come back with the slash.
        EXPECT_EQ(back, std::string_view(c.name) == "A:B" ? "A/B" : c.name) << c.name;
    }
    // These names are already unescaped. A $ID prefix is dropped even when the rest is not in the
    // pairs, as with Body. The built-in names differ in capitals between the two sides, so they
    // need the lookup and not just the prefix cut.
    const std::pair<const char*, const char*> in[] = {
        {"$ID/NormalParagraphStyle", "[Basic Paragraph]"},
        {"$ID/Body", "Body"},
        {"Heads:Title", "Heads/Title"},
        {"$ID/[No paragraph style]", "[No Paragraph Style]"},
    };
    for (const auto& [idml, model] : in) EXPECT_EQ(style_name_in(PARAGRAPH_STYLES, idml), model) << idml;
    EXPECT_EQ(style_name_out(PARAGRAPH_STYLES, "a/b/c"), "a:b:c");

    // Unescaping is a single pass: %253a gives %3a and not a colon, because the decoded percent is
    // not looked at again. Hex digits may be of either case, and a percent that starts no escape
    // stays as it is.
    const std::pair<const char*, const char*> ids[] = {
        {"%253a", "%3a"}, {"a%3Ab", "a:b"}, {"a%3ab%25", "a:b%"}, {"%", "%"}, {"", ""},
    };
    for (const auto& [text, plain] : ids) EXPECT_EQ(unescape_id(text), plain) << text;
}

TEST(Names, LayerColors) {
    EXPECT_EQ(layer_color_out(0, 84, 0), "DarkGreen");
    EXPECT_EQ(layer_color_out(43, 155, 255), "LightBlue");
    // A color gets a name only on an exact match of all three channels; there is no nearest name.
    EXPECT_EQ(layer_color_out(1, 2, 3), std::nullopt);
    EXPECT_EQ(layer_color_in("DarkGreen"), (Rgb{0, 84, 0}));
    EXPECT_EQ(layer_color_in("Gold"), (Rgb{255, 153, 0}));
    // The lookup takes the exact spelling, with neither spaces nor other capitals allowed.
    EXPECT_EQ(layer_color_in("Light Blue"), std::nullopt);
    EXPECT_EQ(layer_color_in("lightblue"), std::nullopt);
}

TEST(Names, NestedUntil) {
    using K = doc::NestedUntil::Kind;
    // The type decides how the value is read. A string keeps its blanks, since they are among the
    // characters to stop at, while an enumeration word is trimmed. An unknown word falls back to
    // Words, and an empty type is read as an enumeration.
    const std::tuple<const char*, const char*, doc::NestedUntil> cases[] = {
        {"string", " ab ", doc::NestedUntil::of_chars(" ab ")},
        {"enumeration", " Tabs ", doc::NestedUntil::of(K::Tab)},
        {"enumeration", "Sentence", doc::NestedUntil::of(K::Sentences)},
        {"enumeration", "AnyCharacter", doc::NestedUntil::of(K::Characters)},
        {"enumeration", "Letters", doc::NestedUntil::of(K::Letters)},
        {"enumeration", "Digits", doc::NestedUntil::of(K::Digits)},
        {"enumeration", "ForcedLineBreak", doc::NestedUntil::of(K::ForcedLineBreak)},
        {"enumeration", "EmSpaces", doc::NestedUntil::of(K::EmSpace)},
        {"enumeration", "EnSpaces", doc::NestedUntil::of(K::EnSpace)},
        {"enumeration", "AnyWord", doc::NestedUntil::of(K::Words)},
        {"enumeration", "Whatever", doc::NestedUntil::of(K::Words)},
        {"", "Tabs", doc::NestedUntil::of(K::Tab)},
    };
    for (const auto& [type, value, until] : cases) EXPECT_EQ(nested_until_in(type, value), until) << value;
    // Several words can stand for one kind, so the round trip starts from the kind and checks that
    // the word written for it reads back as the same kind.
    for (const K k : {K::Sentences, K::Words, K::Characters, K::Letters, K::Digits, K::Tab, K::ForcedLineBreak,
                      K::EmSpace, K::EnSpace}) {
        const auto [type, value] = nested_until_out(doc::NestedUntil::of(k));
        EXPECT_EQ(type, "enumeration");
        EXPECT_EQ(nested_until_in(type, value), doc::NestedUntil::of(k)) << value;
    }
    // The loop above would accept any unknown word for Words, because unknown words read as Words.
    // The spelling is therefore pinned here.
    EXPECT_EQ(nested_until_out(doc::NestedUntil::of(K::Words)).second, "AnyWord");
    EXPECT_EQ(nested_until_out(doc::NestedUntil::of_chars("xy")),
              (std::pair<std::string_view, std::string>{"string", "xy"}));
}

TEST(Names, StrokeTypes) {
    using T = doc::StrokeType;
    using K = T::Kind;
    // Several built-in names fold into one kind: all the dashed forms become Dashed, the three
    // hashes Hashed, and a name without a counterpart, such as White Diamond, becomes Solid. Thick
    // - Thin - Thick contains both two-part names, so a match on part of the name must try the
    // three-part forms first. THIN-THIN shows that neither capitals nor the blanks around the
    // hyphen matter.
    const std::pair<const char*, T> cases[] = {
        {"StrokeStyle/$ID/Thin - Thick - Thin", T::of_kind(K::ThinThickThin)},
        {"StrokeStyle/$ID/Thick - Thin", T::of_kind(K::ThickThin)},
        {"StrokeStyle/$ID/Thin - Thick", T::of_kind(K::ThinThick)},
        {"StrokeStyle/$ID/Thin - Thin", T::of_kind(K::ThinThin)},
        {"StrokeStyle/$ID/Thick - Thick", T::of_kind(K::ThickThick)},
        {"StrokeStyle/$ID/Thick - Thin - Thick", T::of_kind(K::ThickThinThick)},
        {"StrokeStyle/$ID/Wavy", T::of_kind(K::Wavy)},
        {"StrokeStyle/$ID/Dashed", T::of_kind(K::Dashed)},
        {"StrokeStyle/$ID/Dashed (3 and 2)", T::of_kind(K::Dashed)},
        {"StrokeStyle/$ID/Dashed (4 and 4)", T::of_kind(K::Dashed)},
        {"StrokeStyle/$ID/Canned Dashed 3x2", T::of_kind(K::Dashed)},
        {"StrokeStyle/$ID/Canned Dashed 4x4", T::of_kind(K::Dashed)},
        {"StrokeStyle/$ID/Dotted", T::of_kind(K::Dotted)},
        {"StrokeStyle/$ID/Japanese Dots", T::of_kind(K::Dotted)},
        {"StrokeStyle/$ID/Canned Dotted", T::of_kind(K::Dotted)},
        {"StrokeStyle/$ID/Straight Hash", T::of_kind(K::Hashed)},
        {"StrokeStyle/$ID/Left Slant Hash", T::of_kind(K::Hashed)},
        {"StrokeStyle/$ID/Right Slant Hash", T::of_kind(K::Hashed)},
        {"StrokeStyle/$ID/Solid", T::of_kind(K::Solid)},
        {"StrokeStyle/$ID/White Diamond", T::of_kind(K::Solid)},
        {"StripedStrokeStyle/Rails", T::Style{"Rails"}},
        {"StripedStrokeStyle/", T::Style{""}},
        {"DashedStrokeStyle/", T::Style{""}},
        {"DottedStrokeStyle/My%3aDots", T::Style{"My%3aDots"}},
        {"CustomStrokeStyle/C", T::Style{"C"}},
        {"DashedStrokeStyle", T::of_kind(K::Solid)},
        {"Dashed", T::of_kind(K::Dashed)},
        {"THIN-THIN", T::of_kind(K::ThinThin)},
        {"", T::of_kind(K::Solid)},
    };
    // References to striped, dashed, dotted and custom styles keep whatever follows the slash,
    // still escaped and possibly empty. The slash is what marks them: DashedStrokeStyle without
    // one is Solid, although the bare word Dashed is Dashed.
    for (const auto& [reference, type] : cases) EXPECT_EQ(stroke_type_in(reference), type) << reference;
}

// Each table: every word, and the fallback for an unknown and an empty word.
template <class T>
void check_table(const char* table, T (*reader)(std::string_view),
                 std::initializer_list<std::pair<const char*, T>> rows, T fallback) {
    for (const auto& [word, value] : rows) EXPECT_EQ(reader(word), value) << table << " " << word;
    // The third word has a leading blank. It matters most in the position table, where Normal is a
    // word: there it shows that the reader does not trim.
    for (const char* other : {"", "Unknown", " Normal"}) EXPECT_EQ(reader(other), fallback) << table << " " << other;
}

TEST(Names, WordTables) {
    using P = doc::Position;
    // The type argument is spelled out because the rows hold plain positions and the fallback is
    // nullopt, from which T could not be deduced. The nullopt keeps an unknown word apart from a
    // real Normal.
    check_table<std::optional<P>>("position", position_in,
                                  {{"Normal", P::Normal}, {"Superscript", P::Superscript}, {"Subscript", P::Subscript},
                                   {"OTSuperscript", P::OtSuperscript}, {"OTSubscript", P::OtSubscript},
                                   {"OTNumerator", P::OtNumerator}, {"OTDenominator", P::OtDenominator}},
                                  std::nullopt);
    using A = doc::AutoSize;
    // Off is both a word and the fallback, so a caller cannot tell an unknown word from an
    // explicit Off.
    check_table<A>("auto size", auto_size_in,
                   {{"HeightOnly", A::HeightOnly}, {"WidthOnly", A::WidthOnly}, {"HeightAndWidth", A::HeightAndWidth},
                    {"HeightAndWidthProportionally", A::HeightAndWidthProportionally}, {"Off", A::Off}},
                   A::Off);
    using W = doc::WrapSide;
    // The spine sides have other names in the model: SideTowardsSpine reads as TowardsSpine. An
    // unknown word wraps on both sides.
    check_table<W>("wrap side", wrap_side_in,
                   {{"RightSide", W::RightSide}, {"LeftSide", W::LeftSide}, {"SideTowardsSpine", W::TowardsSpine},
                    {"SideAwayFromSpine", W::AwayFromSpine}, {"LargestArea", W::LargestArea},
                    {"BothSides", W::BothSides}},
                   W::BothSides);
    using N = doc::NumberStyle;
    // Two pairs of words share a value: single and double leading zeros both read as
    // ArabicLeadingZero, Symbols and Asterisks both as Symbols. Which of the two words was used is
    // lost on reading.
    check_table<N>("note style", note_style_in,
                   {{"UpperRoman", N::UpperRoman}, {"LowerRoman", N::LowerRoman}, {"UpperLetters", N::UpperLetters},
                    {"LowerLetters", N::LowerLetters}, {"SingleLeadingZeros", N::ArabicLeadingZero},
                    {"DoubleLeadingZeros", N::ArabicLeadingZero}, {"Symbols", N::Symbols}, {"Asterisks", N::Symbols},
                    {"Arabic", N::Arabic}},
                   N::Arabic);
    using S = doc::StartParagraph;
    // Anywhere is a value of its own here, distinct from the nullopt of an unknown word.
    check_table<std::optional<S>>("start paragraph", start_para_in,
                                  {{"Anywhere", S::Anywhere}, {"NextColumn", S::NextColumn}, {"NextFrame", S::NextFrame},
                                   {"NextPage", S::NextPage}, {"NextOddPage", S::NextOddPage},
                                   {"NextEvenPage", S::NextEvenPage}},
                                  std::nullopt);
    using U = geom::Unit;
    // The unit q is spelled U in IDML. The word Q is not known and therefore ends up as points,
    // like any other unknown word.
    check_table<U>("unit", unit_in,
                   {{"Points", U::points}, {"Picas", U::picas}, {"Inches", U::inches},
                    {"InchesDecimal", U::inchesDecimal}, {"Millimeters", U::millimeters},
                    {"Centimeters", U::centimeters}, {"Ciceros", U::ciceros}, {"Agates", U::agates},
                    {"Pixels", U::pixels}, {"U", U::q}, {"Ha", U::ha}, {"Q", U::points}},
                   U::points);
    using L = doc::Align;
    // What IDML calls the binding side is the spine in the model. No alignment serves as a
    // default, so an unknown word gives nullopt.
    check_table<std::optional<L>>("align", align_in,
                                  {{"LeftAlign", L::Left}, {"CenterAlign", L::Center}, {"RightAlign", L::Right},
                                   {"LeftJustified", L::LeftJustified}, {"CenterJustified", L::CenterJustified},
                                   {"RightJustified", L::RightJustified}, {"FullyJustified", L::FullyJustified},
                                   {"ToBindingSide", L::TowardsSpine}, {"AwayFromBindingSide", L::AwayFromSpine}},
                                  std::nullopt);
    using R = doc::Arrowhead;
    // A solid head and its open form differ by one word in the middle, so the whole word has to
    // match: CircleArrowHead is Circle, CircleSolidArrowHead is CircleSolid.
    check_table<R>("arrow", arrow_in,
                   {{"SimpleWideArrowHead", R::SimpleWide}, {"SimpleArrowHead", R::Simple},
                    {"TriangleArrowHead", R::Triangle}, {"TriangleWideArrowHead", R::TriangleWide},
                    {"BarbedArrowHead", R::Barbed}, {"CurvedArrowHead", R::Curved}, {"CircleArrowHead", R::Circle},
                    {"CircleSolidArrowHead", R::CircleSolid}, {"SquareArrowHead", R::Square},
                    {"SquareSolidArrowHead", R::SquareSolid}, {"BarArrowHead", R::Bar}, {"None", R::None}},
                   R::None);
    // Anchors are numbered row by row over a grid of three by three, as row * 3 + column:
    // BottomCenterAnchor is 2 * 3 + 1 = 7. An unknown word gives 4, the center.
    check_table<std::uint8_t>("anchor", anchor_in,
                              {{"TopLeftAnchor", 0}, {"TopCenterAnchor", 1}, {"TopRightAnchor", 2},
                               {"LeftCenterAnchor", 3}, {"CenterAnchor", 4}, {"RightCenterAnchor", 5},
                               {"BottomLeftAnchor", 6}, {"BottomCenterAnchor", 7}, {"BottomRightAnchor", 8}},
                              4);
    using F = doc::Fitting;
    // Proportionally alone means fitting, and FillProportionally contains it, so a match on part
    // of the word would mix up the two.
    check_table<F>("fitting", fitting_in,
                   {{"FillProportionally", F::FillProportionally}, {"Proportionally", F::FitProportionally},
                    {"ContentToFrame", F::FitContentToFrame}, {"CenterContent", F::CenterContent},
                    {"None", F::None}},
                   F::None);
    using C = geom::corners::CornerShape;
    // An unknown corner word leaves the corner plain, the same as None.
    check_table<C>("corner", corner_in,
                   {{"RoundedCorner", C::rounded}, {"InverseRoundedCorner", C::inverseRounded},
                    {"InsetCorner", C::inset}, {"BevelCorner", C::bevel}, {"FancyCorner", C::fancy}, {"None", C::none}},
                   C::none);
    using D = doc::Digits;
    // DefaultDigits is a real value and must not be confused with the nullopt of an unknown word.
    check_table<std::optional<D>>("digits", digits_in,
                                  {{"DefaultDigits", D::Default}, {"ArabicDigits", D::Arabic},
                                   {"HindiDigits", D::Hindi}, {"FarsiDigits", D::Farsi}, {"NativeDigits", D::Native}},
                                  std::nullopt);
    using X = doc::DiacriticPosition;
    // Unlike the position reader, this one trims white space, so the last row still reads as
    // Tight.
    check_table<std::optional<X>>("diacritic", arabic::diacritic_in,
                                  {{"DefaultPosition", X::Default}, {"OpentypePosition", X::OpenType},
                                   {"OpentypePositionFromBaseline", X::OpenTypeFromBaseline},
                                   {"LoosePosition", X::Loose}, {"MediumPosition", X::Medium},
                                   {"TightPosition", X::Tight}, {" TightPosition\n", X::Tight}},
                                  std::nullopt);
    // None gives an empty string, meaning no mark, while an unknown word gives nullopt. Capitals
    // count, so none in small letters is unknown. The fisheye and the black bullseye share one
    // character.
    check_table<std::optional<std::string>>(
        "kenten", cjk::kenten_character,
        {{"None", ""}, {"KentenSesameDot", "\uFE45"}, {"KentenWhiteSesameDot", "\uFE46"},
         {"KentenFisheye", "\u25C9"}, {"KentenBlackBullseye", "\u25C9"}, {"KentenWhiteBullseye", "\u25CE"},
         {"KentenBlackCircle", "\u25CF"}, {"KentenWhiteCircle", "\u25CB"}, {"KentenBlackTriangle", "\u25B2"},
         {"KentenWhiteTriangle", "\u25B3"}, {"none", std::nullopt}},
        std::nullopt);
}

}  // namespace names_test
