/*
 * Tests the hyphenation dictionary from its compressed bytes up to lookups in the compiled-in
 * English list. A form such as "ta-ble" stands for a plain word and a 64-bit mask in which bit n
 * marks a break after n characters. Small hand-made files pass through file_of and deflate_raw
 * into Dictionary::from_bytes, which either expands them or reports an exact error text. The later
 * tests read Dictionary::en_us and compare it with its own compressed blob, with known forms and
 * with a sample file of pattern breaks.
 */
#include "compose/hyphen/dict.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <zlib.h>

#include <bit>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "compose/hyphen/patterns.h"

namespace brivane::compose {
namespace hyphen_dict_test {
namespace {

// Compresses in a single call. The negative window size asks zlib for a bare deflate stream
// without its header and checksum, which is the format from_bytes is given throughout these tests.
std::vector<unsigned char> deflate_raw(std::string_view data) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the largest possible output for this stream's settings, so it has to
    // follow deflateInit2. With that much room one Z_FINISH call can complete the stream.
    std::vector<unsigned char> out(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer from the upper bound to the bytes really written, so no padding follows the
    // stream.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A dictionary file: the magic, then the given entries (prefix byte and rest, line feeds added).
std::string file_of(std::initializer_list<std::pair<int, std::string_view>> entries) {
    std::string f(Dictionary::MAGIC);
    for (const auto& [p, rest] : entries) {
        // The prefix is written as a raw byte, not as a digit, so a prefix of 0 puts a NUL into
        // the string.
        f += static_cast<char>(p);
        f += rest;
        f += '\n';
    }
    return f;
}

// Lists the set bits in ascending order, so a mask of 20 gives {2, 4}, the breaks of "ab-cd-ef".
// Failure messages then show positions instead of one large number.
std::vector<std::size_t> bits(std::uint64_t mask) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < 64; ++i) {
        if (mask >> i & 1) out.push_back(i);
    }
    return out;
}

std::vector<std::size_t> form_points(std::string_view form) { return bits(parse_hyphenated(form).second); }

TEST(Dictionary, ParseHyphenated) {
    struct Case {
        std::string form;
        std::string word;
        std::vector<std::size_t> bits;
    };
    const std::string long_word(70, 'x');
    // A "-" sets the bit for the number of characters before it. A leading one sets nothing,
    // doubled ones set the same bit once, and a trailing one sets the bit equal to the word's
    // length. Bit 63 is the last that fits, so a break after 64 characters is dropped while the
    // word itself stays whole.
    const std::vector<Case> cases = {
        {"ab-cd-ef", "abcdef", {2, 4}},
        {"-abc", "abc", {}},  // nothing before the "-"
        {"a--b", "ab", {1}},
        {"abc-", "abc", {3}},
        {"", "", {}},
        {"-", "", {}},
        {"caf\u00e9-s", "caf\u00e9s", {4}},  // characters, not bytes
        {"\u00e9-t\u00e9", "\u00e9t\u00e9", {1}},
        {long_word.substr(0, 63) + "-" + "x", long_word.substr(0, 64), {63}},
        {long_word.substr(0, 64) + "-" + "x", long_word.substr(0, 65), {}},  // bit 64 does not exist
    };
    for (const auto& c : cases) {
        const auto [word, mask] = parse_hyphenated(c.form);
        EXPECT_EQ(word, c.word) << c.form;
        EXPECT_EQ(bits(mask), c.bits) << c.form;
    }
    // Each form read from a dictionary file gives the same word and breaks.
    std::string file(Dictionary::MAGIC);
    // Prefix 0 makes each entry stand alone. The list is unsorted and repeats "abc" and the empty
    // word, and from_bytes still keeps every entry in file order, which the index-by-index
    // comparison relies on.
    for (const auto& c : cases) file += '\0' + c.form + '\n';
    auto d = Dictionary::from_bytes(deflate_raw(file));
    ASSERT_TRUE(d) << d.error().message();
    ASSERT_EQ(d->size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(d->word(i), cases[i].word) << cases[i].form;
        EXPECT_EQ(bits(d->mask(i)), cases[i].bits) << cases[i].form;
    }
}

TEST(Dictionary, ExpandsFrontCodedEntries) {
    // The prefix counts bytes of the previous hyphenated form, hyphens included. After "abc-de" a
    // prefix of 4 therefore keeps "abc-", giving the word "abc" with a break at 3. UTF-8 is judged
    // on the joined form, so a prefix may end inside a character if the rest supplies the missing
    // byte.
    const std::string file = file_of({
        {0, "ab-c"},
        {2, "c-d"},                 // abc-d
        {3, "-de"},                 // abc-de
        {4, ""},                    // abc-: an empty rest repeats the prefix
        {0, "\xc3\xa9-t\xc3\xa9"},  // é-té
        {5, "\xa9s"},               // the prefix cuts é in two; the rest completes it
    });
    auto d = Dictionary::from_bytes(deflate_raw(file));
    ASSERT_TRUE(d) << d.error().message();
    ASSERT_EQ(d->size(), 6u);
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> want = {
        {"abc", {2}}, {"abcd", {3}}, {"abcde", {3}}, {"abc", {3}}, {"\u00e9t\u00e9", {1}}, {"\u00e9t\u00e9s", {1}},
    };
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(d->word(i), want[i].first) << i;
        EXPECT_EQ(bits(d->mask(i)), want[i].second) << i;
    }
}

TEST(Dictionary, FindSearchesByBytes) {
    // a word comes before every longer word it begins; bytes compare unsigned
    auto d = Dictionary::from_bytes(deflate_raw(file_of({{0, "a-b"}, {3, "c"}, {0, "b"}, {0, "\xc3\xa9"}})));
    ASSERT_TRUE(d);
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        {"ab", 0},           {"abc", 1},          {"b", 2},
        {"\u00e9", 3},       {"a", std::nullopt}, {"abd", std::nullopt},
        {"c", std::nullopt}, {"", std::nullopt},  {"a-b", std::nullopt},
    };
    // Lookup takes the plain word. A form with its hyphen, a mere beginning such as "a" and the
    // empty string all give nullopt.
    for (const auto& [w, i] : cases) EXPECT_EQ(d->find(w), i) << w;
}

TEST(Dictionary, OnlyTheMagicGivesAnEmptyDictionary) {
    auto d = Dictionary::from_bytes(deflate_raw(Dictionary::MAGIC));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->empty());
    EXPECT_EQ(d->find("a"), std::nullopt);
}

TEST(Dictionary, MalformedInputGivesItsError) {
    struct Case {
        std::string name;
        std::vector<unsigned char> blob;
        std::string error;
    };
    // Expands to "ab" and "ac". Cases below append bytes to it, so the fault they show lies in the
    // tail and not in the entries before it.
    const std::string good = file_of({{0, "ab"}, {1, "c"}});
    const auto good_blob = deflate_raw(good);
    // A prefix may not exceed the previous form: 3 is too long after "ab", and the first entry has
    // nothing to share, so even 1 fails. With prefix 1, "é" is cut after its first byte and "x"
    // cannot complete it. The bytes ED A0 80 would encode U+D800, a surrogate, which UTF-8 does
    // not allow.
    const std::vector<Case> cases = {
        {"short", deflate_raw("BVHYPH1"), "hyphenation dictionary: bad header"},
        {"magic", deflate_raw("BVHYPH2\n\0ab\n"), "hyphenation dictionary: bad header"},
        {"empty file", deflate_raw(""), "hyphenation dictionary: bad header"},
        {"lone trailing byte", deflate_raw(good + '\0'), "hyphenation dictionary: truncated"},
        {"no final line feed", deflate_raw(good + std::string("\0ab", 3)), "hyphenation dictionary: truncated"},
        {"prefix too long", deflate_raw(file_of({{0, "ab"}, {3, "c"}})), "hyphenation dictionary: bad prefix"},
        {"first prefix", deflate_raw(file_of({{1, "ab"}})), "hyphenation dictionary: bad prefix"},
        {"bad utf-8", deflate_raw(file_of({{0, "a\xff"}})), "hyphenation dictionary: bad utf-8"},
        {"prefix cuts a character", deflate_raw(file_of({{0, "\xc3\xa9t"}, {1, "x"}})),
         "hyphenation dictionary: bad utf-8"},
        {"surrogate", deflate_raw(file_of({{0, "\xed\xa0\x80"}})), "hyphenation dictionary: bad utf-8"},
    };
    for (const auto& c : cases) {
        auto d = Dictionary::from_bytes(c.blob);
        ASSERT_FALSE(d) << c.name;
        EXPECT_EQ(d.error().message(), c.error) << c.name;
    }

    // Inflate failures carry the inflater's diagnostic after the fixed text.
    const std::string prefix = "hyphenation dictionary: inflate failed: ";
    std::vector<unsigned char> cut(good_blob.begin(), good_blob.begin() + good_blob.size() / 2);
    // Three ways for inflating to fail: no input at all, a stream that stops halfway, and a first
    // byte whose block type bits are 11, a value deflate reserves.
    for (const auto& blob : {std::vector<unsigned char>{}, cut, std::vector<unsigned char>{0xff, 0xff, 0xff}}) {
        auto d = Dictionary::from_bytes(blob);
        ASSERT_FALSE(d);
        EXPECT_TRUE(d.error().message().starts_with(prefix)) << d.error().message();
        // The message must be longer than the fixed text, which shows that a diagnostic follows
        // it.
        EXPECT_GT(d.error().message().size(), prefix.size());
    }
    // A blob that would expand past the limit stops there.
    std::string bomb(Dictionary::MAGIC);
    // The magic counts towards the size, so the data is one byte over the limit. The run of "a"
    // has no line feed and would otherwise be reported as truncated, so the expected message also
    // shows that the limit is checked first.
    bomb.resize(Dictionary::MAX_INFLATED_BYTES + 1, 'a');
    auto d = Dictionary::from_bytes(deflate_raw(bomb));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), prefix + "more than 67108864 bytes");
}

TEST(Dictionary, ExpandedArraysAreViewedOnlyWhenTheyAgree) {
    // Word i is the text from offsets[i] up to offsets[i + 1], so three words need four offsets
    // and three masks: 0 to 2 is "ab", 2 to 3 is "c", 3 to 5 is "ab". Neither order nor repeats
    // are checked here.
    const std::string_view text = "abcab";
    const std::vector<std::uint32_t> offsets = {0, 2, 3, 5};
    const std::vector<std::uint64_t> masks = {0, 0, 4};
    auto d = Dictionary::from_arrays(text, offsets, masks);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->size(), 3u);
    EXPECT_EQ(d->word(0), "ab");
    EXPECT_EQ(d->word(1), "c");
    EXPECT_EQ(d->word(2), "ab");
    EXPECT_EQ(d->mask(2), 4u);
    // The word points into `text` itself, so the text has to outlive the dictionary.
    EXPECT_EQ(d->word(1).data(), text.data() + 2);  // viewed, not copied
    // Even with no words there must be one offset, 0. The first case below, with no offsets, is
    // refused.
    auto empty = Dictionary::from_arrays("", std::vector<std::uint32_t>{0}, {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    struct Case {
        std::string name;
        std::string_view text;
        std::vector<std::uint32_t> offsets;
        std::vector<std::uint64_t> masks;
    };
    // Offsets must start at 0, never step back and end exactly at the text's length, with one more
    // offset than masks. For "abcd" a last offset of 3 leaves a byte over, and for "abc" a last
    // offset of 4 reaches past the end.
    const std::vector<Case> cases = {
        {"no offsets", "", {}, {}},
        {"one offset short", "abc", {0, 2}, {0, 0}},
        {"one mask short", "abc", {0, 2, 3}, {0}},
        {"not from 0", "abc", {1, 2, 3}, {0, 0}},
        {"past the text", "abc", {0, 2, 4}, {0, 0}},
        {"short of the text", "abcd", {0, 2, 3}, {0, 0}},
        {"backwards", "abc", {0, 3, 2, 3}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto bad = Dictionary::from_arrays(c.text, c.offsets, c.masks);
        ASSERT_FALSE(bad) << c.name;
        EXPECT_EQ(bad.error().message(), "hyphenation dictionary: bad index") << c.name;
    }
}

TEST(Dictionary, FailureIsLoggedAndGivesAnEmptyDictionary) {
    std::ostringstream log;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    // spdlog refuses to register a name twice, so a logger already held under this name has to go
    // first.
    spdlog::drop("brivane_compose::hyphen");
    auto logger = std::make_shared<spdlog::logger>("brivane_compose::hyphen", sink);
    // Prints logger name, level and message without a time, so the whole line can be compared
    // exactly.
    logger->set_pattern("%n %l %v");
    spdlog::register_logger(logger);

    // Prefix 5 is longer than the two bytes of "ab". The error goes to the log and the caller gets
    // an empty dictionary, losing the valid first entry too.
    const Dictionary d = Dictionary::from_bytes_or_empty(deflate_raw(file_of({{0, "ab"}, {5, "c"}})));
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(log.str(), "brivane_compose::hyphen error hyphenation dictionary: bad prefix\n");

    const Dictionary ok = Dictionary::from_bytes_or_empty(deflate_raw(file_of({{0, "ab"}})));
    EXPECT_EQ(ok.size(), 1u);
    // The sink holds a reference to the local `log`, so the registry must let go of the logger
    // before the stream is destroyed.
    spdlog::drop("brivane_compose::hyphen");
}

TEST(Dictionary, CompiledInListIsSortedAndUsesItsAlphabet) {
    const Dictionary& d = Dictionary::en_us();
    ASSERT_GT(d.size(), 100000u);
    const std::u32string accented =
        U"\u00e0\u00e1\u00e2\u00e3\u00e4\u00e6\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec"
        U"\u00ed\u00ee\u00ef\u00f1\u00f3\u00f4\u00f5\u00f6\u00fa\u00fb\u00fc\u00ff";
    std::set<std::string> allowed;
    for (char c = 'a'; c <= 'z'; ++c) allowed.insert(std::string(1, c));
    allowed.insert("'");
    for (char32_t c : accented) {
        // Builds the two-byte UTF-8 form by hand, which fits because these letters all lie below
        // U+0800. For U+00E9, 0xE9 >> 6 is 3 and gives C3, and the low six bits, 0x29, give A9.
        allowed.insert(std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
    }
    for (std::size_t i = 0; i < d.size(); ++i) {
        const std::string_view w = d.word(i);
        if (i > 0) {
            // A strict comparison rules out duplicates as well as disorder. string_view compares
            // bytes as unsigned, the same order that find expects.
            ASSERT_LT(d.word(i - 1), w) << i;
        }
        std::size_t chars = 0;
        for (std::size_t b = 0; b < w.size();) {
            // The alphabet has one-byte and two-byte characters. A longer character would be split
            // wrongly here and then fail the lookup in `allowed`.
            const std::size_t len = static_cast<unsigned char>(w[b]) < 0x80 ? 1 : 2;
            ASSERT_TRUE(allowed.contains(std::string(w.substr(b, len)))) << w;
            b += len;
            ++chars;
        }
        // bits only between characters
        ASSERT_EQ(d.mask(i) & 1, 0u) << w;
        // The left side is the highest set bit plus one, or 0 for an empty mask. For "table" with
        // its break at 2 this is 3, within 5 characters. A bit equal to the word's length fails,
        // so trailing breaks are ruled out.
        ASSERT_LE(64 - std::countl_zero(d.mask(i)), static_cast<int>(chars)) << w;
    }
}

// The list is expanded at build time: word for word and break for break what the program
// would read from the compressed file.
TEST(Dictionary, CompiledInListIsItsFileExpanded) {
    const Dictionary& d = Dictionary::en_us();
    auto read = Dictionary::from_bytes(Dictionary::en_us_blob());
    ASSERT_TRUE(read) << read.error().message();
    // Equal sizes come first, since the loop reads both lists by the same index and so compares
    // their order too.
    ASSERT_EQ(d.size(), read->size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        ASSERT_EQ(d.word(i), read->word(i)) << i;
        ASSERT_EQ(d.mask(i), read->mask(i)) << d.word(i);
    }
}

TEST(Dictionary, CompiledInListHyphenatesKnownWords) {
    const Dictionary& d = Dictionary::en_us();
    const std::vector<std::string> forms = {
        "ta-ble",
        "project",  // plain TeX's own exceptions
        "hy-phen-a-tion",
        "acad-e-my",
        "aero-space",  // the published exception list
        "con-cate-na-tion",
        "al-pha-bet-i-cal",
        "dic-tio-nary",  // patterns
        "dog's",
        "don't",
        "ta-ble's",
        "she'll",  // apostrophes
        "caf\u00e9",
        "d\u00e9bu-tante",
        "fi-anc\u00e9e",  // accented letters
    };
    // Each form gives both the word to look up and the breaks to expect. "project" and "dog's"
    // must be found with an empty mask, which differs from not being listed.
    for (const auto& form : forms) {
        const auto [word, mask] = parse_hyphenated(form);
        const auto i = d.find(word);
        ASSERT_TRUE(i) << word;
        EXPECT_EQ(bits(d.mask(*i)), bits(mask)) << form;
    }
    // Lookup does not fold case, so "Table" is absent although "table" is listed.
    for (const char* absent : {"", "hyphenationx", "Table", "zzzzzz", "well-known", "larcen"}) {
        EXPECT_EQ(d.find(absent), std::nullopt) << absent;
    }
}

// Exception words of a TeX "\hyphenation{...}" group.
std::set<std::string> exception_words(const std::string& path) {
    std::ifstream in(path);
    std::set<std::string> out;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // In TeX "%" starts a comment, so the rest of the line is dropped before braces and words
        // are looked for.
        if (auto pc = line.find('%'); pc != std::string::npos) line.erase(pc);
        if (line.find("\\hyphenation{") != std::string::npos) {
            inside = true;
            // Skips the opening line itself, so words are collected from the lines after it.
            continue;
        }
        if (!inside) continue;
        // Clearing the flag here still lets the current line through, so words standing before the
        // closing brace are kept.
        if (line.find('}') != std::string::npos) inside = false;
        std::istringstream ls(line);
        for (std::string t; ls >> t;) {
            std::string w;
            for (char c : t) {
                // Removes the hyphens and a brace attached to a word, and lowers the case so that
                // the result can be matched against the sample's words.
                if (c != '-' && c != '}') w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (!w.empty()) out.insert(w);
        }
    }
    return out;
}

TEST(Dictionary, PatternEntriesAgreeWithAnIndependentLiangImplementation) {
    // Listed words that are not exceptions carry the pattern breaks that leave two letters
    // before and three after them.
    auto exceptions = exception_words(BRIVANE_SOURCE_DIR "/libs/compose/data/hyphen.us");
    // merge moves over the words not yet in the set, so one that stands in both lists is kept
    // once.
    exceptions.merge(exception_words(BRIVANE_SOURCE_DIR "/libs/compose/data/hyphenex.us"));
    // A file that fails to open would give an empty set without complaint. These two words show
    // that exceptions were really read; without them, listed exceptions would be held to the
    // pattern breaks.
    ASSERT_TRUE(exceptions.contains("academy"));
    ASSERT_TRUE(exceptions.contains("table"));

    const Dictionary& d = Dictionary::en_us();
    std::ifstream in(BRIVANE_TEST_DATA "/liang_sample.txt");
    ASSERT_TRUE(in);
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string word, form;
        ls >> word >> form;
        // An exception takes its breaks from the lists above, so the pattern result does not apply
        // to it.
        if (exceptions.contains(word)) continue;
        const auto i = d.find(word);
        ASSERT_TRUE(i) << word;
        std::vector<std::size_t> want;
        for (auto p : form_points(form)) {
            // In a word of six letters breaks at 2 and 3 stay, while 4 is dropped because 4 + 3 is
            // more than 6. Adding to p rather than subtracting from the unsigned size keeps words
            // shorter than three letters from wrapping around.
            if (p >= 2 && p + 3 <= word.size()) want.push_back(p);
        }
        EXPECT_EQ(bits(d.mask(*i)), want) << form;
        ++checked;
    }
    // Skipped lines do not count, so a sample that is nearly empty or made up mostly of exceptions
    // cannot pass unnoticed.
    EXPECT_GT(checked, 500);
}

TEST(Dictionary, SharedInstanceIsBuiltOnceAcrossThreads) {
    // The vector has its full size before any thread starts and each thread writes its own slot,
    // so no lock is needed for the results.
    std::vector<const Dictionary*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &Dictionary::en_us(); });
    }
    // All threads must be joined before `seen` is read, as the join is what makes their writes
    // visible here.
    for (auto& t : threads) t.join();
    // Eight equal addresses collapse to one set entry, which shows that every thread was given the
    // same object.
    EXPECT_EQ(std::set<const Dictionary*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_FALSE(seen[0]->empty());
}

}  // namespace
}  // namespace hyphen_dict_test
}  // namespace brivane::compose
