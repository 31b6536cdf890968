#include "fonts/bidi.h"

#include "json/utf8.h"

#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <fstream>
#include <set>
#include <sstream>

namespace bidi_test {

using namespace brivane::fonts;

namespace {

std::string describe(const std::vector<DirectionRun>& runs) {
    std::string out;
    for (const DirectionRun& r : runs)
        out += "[" + std::to_string(r.start) + "," + std::to_string(r.end) + (r.right_to_left ? " rtl " : " ltr ") +
               r.script.str() + "]";
    return out;
}

// The invariants of every answer: the runs tile the text, none is empty, none is cut inside a
// character, and neighbours differ.
void expect_invariants(std::string_view text, const std::vector<DirectionRun>& runs) {
    if (text.empty()) {
        EXPECT_TRUE(runs.empty());
        return;
    }
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().start, 0u);
    EXPECT_EQ(runs.back().end, text.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_LT(runs[i].start, runs[i].end);
        if (i > 0) {
            EXPECT_EQ(runs[i].start, runs[i - 1].end);
            EXPECT_TRUE(runs[i].right_to_left != runs[i - 1].right_to_left || runs[i].script != runs[i - 1].script);
        }
        if (runs[i].start < text.size()) {
            EXPECT_NE(static_cast<unsigned char>(text[runs[i].start]) & 0xC0, 0x80) << "cut inside a character";
        }
    }
}

}  // namespace

TEST(DirectionRuns, EdgeCases) {
    struct Case {
        const char* what;
        std::string text;
        std::string runs;
    } cases[] = {
        {"empty", "", ""},
        {"Latin", "abc", "[0,3 ltr Latn]"},
        {"digits alone", "123", "[0,3 ltr Zyyy]"},
        {"digits and a space take the starting script", "12 ab", "[0,5 ltr Latn]"},
        {"a space keeps the script before it", "ab \u03B1\u03B2", "[0,3 ltr Latn][3,7 ltr Grek]"},
        {"Hebrew in a left-to-right paragraph", "ab \u05D0\u05D1", "[0,3 ltr Latn][3,7 rtl Hebr]"},
        {"a trailing space resolves to the paragraph", "ab \u05D0\u05D1 ",
         "[0,3 ltr Latn][3,7 rtl Hebr][7,8 ltr Hebr]"},
        {"digits in a right-to-left paragraph", "\u05D0\u05D1 12", "[0,5 rtl Hebr][5,7 ltr Hebr]"},
        {"Arabic numbers at level 2", "\u0639\u0631 12", "[0,5 rtl Arab][5,7 ltr Arab]"},
        {"each paragraph decides", "\u05D0\u05D1\nab", "[0,5 rtl Hebr][5,7 ltr Latn]"},
        {"a line feed of a left-to-right paragraph", "ab \u05D0\u05D1\nab",
         "[0,3 ltr Latn][3,7 rtl Hebr][7,8 ltr Hebr][8,10 ltr Latn]"},
        {"CR LF between right-to-left lines", "\u05D0\u05D1\r\n\u05D2\u05D3",
         "[0,5 rtl Hebr][5,6 ltr Hebr][6,10 rtl Hebr]"},
        {"a combining mark takes its base's script", "ae\u0301b", "[0,5 ltr Latn]"},
        {"an embedded phrase", "\u05D0\u05D1 \u202Aab\u202C \u05D2\u05D3",
         "[0,8 rtl Hebr][8,13 ltr Latn][13,14 rtl Latn][14,18 rtl Hebr]"},
        {"an isolated phrase", "\u05D0\u05D1 \u2066ab\u2069 \u05D2\u05D3",
         "[0,8 rtl Hebr][8,10 ltr Latn][10,14 rtl Latn][14,18 rtl Hebr]"},
        {"one right-to-left script with punctuation", "\u05D0\u05D1, \u05D2\u05D3. \u05D4!", "[0,15 rtl Hebr]"},
        {"invalid bytes count as characters", "a\xFF\xFE" "b", "[0,4 ltr Latn]"},
        {"a lone override", "\u202Eab", "[0,3 ltr Latn][3,5 rtl Latn]"},
    };
    for (const Case& c : cases) {
        auto runs = direction_runs(c.text);
        EXPECT_EQ(describe(runs), c.runs) << c.what;
        expect_invariants(c.text, runs);
    }
}

// The levels ICU itself gives a single paragraph of automatic direction (the line rule applied).
std::pair<int, std::vector<int>> icu_levels(const std::vector<char32_t>& cps) {
    std::vector<UChar> units;
    std::vector<std::size_t> first;
    for (char32_t c : cps) {
        first.push_back(units.size());
        if (c < 0x10000) {
            units.push_back(UChar(c));
        } else {
            units.push_back(UChar(0xD7C0 + (c >> 10)));
            units.push_back(UChar(0xDC00 | (c & 0x3FF)));
        }
    }
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, units.data(), std::int32_t(units.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
    const UBiDiLevel* levels = ubidi_getLevels(bidi, &err);
    std::vector<int> out;
    for (std::size_t i = 0; i < cps.size(); ++i) out.push_back(U_SUCCESS(err) ? levels[first[i]] : -1);
    int para = ubidi_getParaLevel(bidi);
    ubidi_close(bidi);
    return {para, out};
}

// The lines of the Unicode 15 conformance data on which ICU 72, the engine beneath, departs from
// the expected levels: 19 with explicit embeddings or overrides, 5 with paired brackets followed by
// combining marks. These lines get ICU's levels. Pinned, so that a change of either shows.
// clang-format off
const std::set<std::string> ICU_DEPARTS = {
    // paired brackets followed by combining marks
    "0041 200F 005B 05D0 005D 200D 20D6;0",
    "0041 200F 005B 200D 200B 20D6 05D0 005D 200B 200D 20D6;0",
    "0041 200F 005B 200D 20D6 05D0 005D 200D 20D6;0",
    "0661 0028 0332 0662 0029 0333;0",
    "0661 0028 0662 0029 0331;0",
    // explicit embeddings and overrides
    "202A 05D0 0028 05D1 202C 202D 0029 202C;2",
    "202A 05D0 0028 05D1 202C 202D 0029;2",
    "202A 202E 0061 202C 0028 005B 05D0 202C 202D 005D 0029 202C;2",
    "202A 202E 0061 202C 0028 05D0 202C 202D 0029 202C;2",
    "202B 0061 0028 0062 202C 202E 0029 202C;2",
    "202B 0061 0028 0062 202C 202E 0029;2",
    "202B 202D 05D0 202C 0028 005B 0061 202C 202E 005D 0029 202C;2",
    "202B 202D 05D0 202C 0028 0061 202C 202E 0029 202C;2",
    "202D 0028 202C 202A 05D0 0029 05D1 202C;2",
    "202D 0028 202C 202A 05D0 0029 05D1;2",
    "202D 05D0 202B 05D1 202C 2068 05D2 2069 202B 05D3 202C 05D4 202C;2",
    "202D 0661 202B 0662 202C 2068 0663 2069 202B 0664 202C 0665 202C;0",
    "202D 202E 0061 202C 0028 005B 202C 202A 05D0 005D 0029 05D1;2",
    "202D 202E 0061 202C 0028 202C 202A 05D0 0029 05D1;2",
    "202E 0028 202C 202B 0061 0029 0062 202C;2",
    "202E 0028 202C 202B 0061 0029 0062;2",
    "202E 0061 202A 0062 202C 2066 0063 2069 202A 0064 202C 0065 202C;2",
    "202E 202D 05D0 202C 0028 005B 202C 202B 0061 005D 0029 0062;2",
    "202E 202D 05D0 202C 0028 202C 202B 0061 0029 0062;2",
};
// clang-format on

// The Unicode conformance data: for each line whose paragraph direction is automatic, or is given
// but equals the automatic one, the direction our runs give each character, after the line rule L1
// (which direction runs leave out), matches the parity of the expected level; on the lines where
// ICU departs from the data (ICU_DEPARTS, "code points;paragraph direction"), it matches ICU's.
TEST(DirectionRuns, BidiCharacterTest) {
    std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
    ASSERT_TRUE(in) << "unicode-data is in scripts/install-deps";
    std::string line;
    std::size_t checked = 0, failed = 0;
    std::set<std::string> departs;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, ';');) fields.push_back(f);
        if (fields.size() < 4) continue;
        std::vector<char32_t> cps;
        std::stringstream cs(fields[0]);
        for (std::string h; cs >> h;) cps.push_back(char32_t(std::stoul(h, nullptr, 16)));
        std::vector<std::string> expected;
        std::stringstream ls(fields[3]);
        for (std::string l; ls >> l;) expected.push_back(l);
        int para = std::stoi(fields[2]);
        // Only single paragraphs: a separator may end the line but not stand inside it.
        bool inner_b = false;
        for (std::size_t i = 0; i + 1 < cps.size(); ++i) inner_b |= u_charDirection(UChar32(cps[i])) == U_BLOCK_SEPARATOR;
        if (inner_b || expected.size() != cps.size()) continue;
        auto [icu_para, icu] = icu_levels(cps);
        if (fields[1] != "2" && icu_para != para) continue;
        bool icu_agrees = true;
        for (std::size_t i = 0; i < cps.size(); ++i)
            if (expected[i] != "x") icu_agrees &= (icu[i] & 1) == (std::stoi(expected[i]) & 1);
        if (!icu_agrees) departs.insert(fields[0] + ";" + fields[1]);

        std::string text;
        std::vector<std::size_t> offsets;
        for (char32_t c : cps) {
            offsets.push_back(text.size());
            brivane::json::utf8::append(text, c);
        }
        auto runs = direction_runs(text);
        expect_invariants(text, runs);
        std::vector<bool> rtl(cps.size());
        for (std::size_t i = 0, r = 0; i < cps.size(); ++i) {
            while (runs[r].end <= offsets[i]) ++r;
            rtl[i] = runs[r].right_to_left;
        }
        // L1: separators, and white space and isolate controls before them or at the line's end,
        // take the paragraph level; characters removed by X9 in such a sequence go with it.
        auto cls = [&](std::size_t i) { return u_charDirection(UChar32(cps[i])); };
        auto trailing = [&](UCharDirection d) {
            return d == U_WHITE_SPACE_NEUTRAL || d == U_LEFT_TO_RIGHT_ISOLATE || d == U_RIGHT_TO_LEFT_ISOLATE ||
                   d == U_FIRST_STRONG_ISOLATE || d == U_POP_DIRECTIONAL_ISOLATE || d == U_BOUNDARY_NEUTRAL ||
                   d == U_LEFT_TO_RIGHT_EMBEDDING || d == U_RIGHT_TO_LEFT_EMBEDDING || d == U_LEFT_TO_RIGHT_OVERRIDE ||
                   d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_POP_DIRECTIONAL_FORMAT;
        };
        bool reset = true;  // the line's end
        for (std::size_t i = cps.size(); i-- > 0;) {
            UCharDirection d = cls(i);
            if (d == U_SEGMENT_SEPARATOR || d == U_BLOCK_SEPARATOR) {
                rtl[i] = para & 1;
                reset = true;
            } else if (reset && trailing(d)) {
                rtl[i] = para & 1;
            } else {
                reset = false;
            }
        }
        bool ok = true;
        for (std::size_t i = 0; i < cps.size(); ++i) {
            if (expected[i] == "x") continue;
            ok &= rtl[i] == (icu_agrees ? bool(std::stoi(expected[i]) & 1) : bool(icu[i] & 1));
        }
        ++checked;
        if (!ok && ++failed <= 5) ADD_FAILURE() << "line: " << line << "\nruns: " << describe(runs);
    }
    EXPECT_GT(checked, 45000u);
    EXPECT_EQ(departs, ICU_DEPARTS);
    EXPECT_EQ(failed, 0u);
}

}  // namespace bidi_test
