// Build-time generator of the compiled-in hyphenation data.
//
//   hyphen_gen PATTERNS_TEX EXCEPTIONS_TEX WORD_LIST OUT_DIR
//
// PATTERNS_TEX is plain TeX's hyphen.tex (groff's hyphen.us): its \patterns group becomes the
// pattern text (comment lines, then twelve patterns to a line) and its \hyphenation group joins
// the exceptions. EXCEPTIONS_TEX is the TUGboat exception list (groff's hyphenex.us); its
// entries take priority. WORD_LIST has one word per line (Debian's wamerican-large).
//
// Writes to OUT_DIR:
//   hyphen_patterns.txt  the pattern text
//   hyphen_dict.bin      the word list, lower-cased, hyphenated, front-coded, raw DEFLATE
//   hyphen_text.bin, hyphen_offsets.bin, hyphen_masks.bin
//                        the same list expanded as the program reads it (Dictionary): the words
//                        without break marks end to end, the start of each word and the end of
//                        the last (32 bits), each word's break mask (64 bits), in this
//                        machine's byte order
//   hyphen_data.cpp      assembler that embeds these files into the library
//
// Words are hyphenated with the patterns using TeX's US English minimums (two letters before a
// break, three after), applied to each run of letters between apostrophes; accented letters
// count as their base letter for the patterns. An exception entry for the word, or for a run of
// it, replaces the pattern result. Exception entries apply only to words of the list (the
// published list has a few that are not words, such as "lar-ce-n").

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compose/hyphen/dict.h"
#include "compose/hyphen/patterns.h"
#include "json/utf8.h"

namespace utf8 = brivane::json::utf8;

namespace {

using brivane::compose::Patterns;

constexpr std::size_t MAX_WORD_CHARS = 63;  // the break mask has 64 bits
constexpr std::size_t LEFT_MIN = 2;
constexpr std::size_t RIGHT_MIN = 3;
constexpr std::size_t PATTERNS_PER_LINE = 12;

[[noreturn]] void fail(const std::string& msg) {
    std::cerr << "hyphen_gen: " << msg << "\n";
    std::exit(1);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) fail("cannot write " + path);
}

// Tokens of the TeX group "\NAME{ ... }", comments removed.
std::vector<std::string> tex_group(const std::string& text, std::string_view name) {
    std::string clean;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (auto pc = line.find('%'); pc != std::string::npos) line.erase(pc);
        clean += line;
        clean += '\n';
    }
    const std::string open = "\\" + std::string(name) + "{";
    std::vector<std::string> tokens;
    const auto b = clean.find(open);
    if (b == std::string::npos) return tokens;
    const auto e = clean.find('}', b);
    if (e == std::string::npos) fail("unterminated " + open);
    std::istringstream body(clean.substr(b + open.size(), e - b - open.size()));
    for (std::string t; body >> t;) tokens.push_back(t);
    return tokens;
}

char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    return c;
}

// The base letter the patterns see for each letter of the word list's alphabet; 0 outside it.
char32_t base_letter(char32_t c) {
    if (c >= U'a' && c <= U'z') return c;
    switch (c) {
        case 0xE0:
        case 0xE1:
        case 0xE2:
        case 0xE3:
        case 0xE4:
        case 0xE6: return U'a';
        case 0xE7: return U'c';
        case 0xE8:
        case 0xE9:
        case 0xEA:
        case 0xEB: return U'e';
        case 0xEC:
        case 0xED:
        case 0xEE:
        case 0xEF: return U'i';
        case 0xF1: return U'n';
        case 0xF3:
        case 0xF4:
        case 0xF5:
        case 0xF6: return U'o';
        case 0xFA:
        case 0xFB:
        case 0xFC: return U'u';
        case 0xFF: return U'y';
        default: return 0;
    }
}

std::string encode(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) utf8::append(out, c);
    return out;
}

using Exceptions = std::map<std::string, std::vector<std::size_t>>;

// Adds "ex-am-ple" style entries; entries with characters other than letters, "'" and "-" are
// left out.
void add_exceptions(Exceptions& ex, const std::vector<std::string>& tokens) {
    for (const auto& t : tokens) {
        std::u32string word;
        std::vector<std::size_t> pos;
        bool ok = true;
        for (char32_t c : utf8::decode(t)) {
            if (c == U'-') {
                if (!word.empty() && (pos.empty() || pos.back() != word.size())) pos.push_back(word.size());
                continue;
            }
            c = lower(c);
            if (c != U'\'' && base_letter(c) == 0) ok = false;
            word.push_back(c);
        }
        if (!ok || word.empty() || word.size() > MAX_WORD_CHARS) continue;
        std::erase_if(pos, [&](std::size_t p) { return p >= word.size(); });
        ex[encode(word)] = pos;
    }
}

std::vector<std::size_t> hyphenate(const Patterns& pat, const Exceptions& ex, std::u32string_view word) {
    if (auto it = ex.find(encode(word)); it != ex.end()) return it->second;
    std::vector<std::size_t> out;
    std::size_t i = 0;
    while (i < word.size()) {
        if (word[i] == U'\'') {
            ++i;
            continue;
        }
        const std::size_t s = i;
        while (i < word.size() && word[i] != U'\'') ++i;
        const std::u32string_view run = word.substr(s, i - s);
        if (auto it = ex.find(encode(run)); it != ex.end()) {
            for (auto p : it->second) out.push_back(s + p);
            continue;
        }
        std::u32string base;
        for (char32_t c : run) base.push_back(base_letter(c));
        auto pts = pat.points(base);
        if (!pts) fail("patterns cannot encode " + encode(word));
        for (auto p : *pts) {
            if (p >= LEFT_MIN && p + RIGHT_MIN <= run.size()) out.push_back(s + p);
        }
    }
    return out;
}

std::string deflate_raw(std::string_view data) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) fail("deflateInit2");
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) fail("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string asm_string(const std::string& path) {
    std::string s = "\\\"";
    for (char c : path) {
        if (c == '"' || c == '\\') s += "\\\\\\";
        s += c;
    }
    return s + "\\\"";
}

// FNV-1a over the embedded bytes. It goes into the generated source so that a compiler cache,
// which sees the source but not the files that .incbin reads, never reuses a stale object.
std::uint64_t fnv1a(std::string_view data, std::uint64_t h = 0xcbf29ce484222325ULL) {
    for (unsigned char c : data) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

std::string embed_source(const std::string& out_dir, std::uint64_t hash) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    std::string s =
        "// Generated by hyphen_gen: embeds the hyphenation data into the compose library.\n"
        "asm(\n"
        "    \"# content " +
        std::string(hex) +
        "\\n\"\n"
        "    \".pushsection .rodata.brivane_hyphen,\\\"a\\\"\\n\"\n";
    auto blob = [&](const std::string& sym, const std::string& path) {
        s += "    \".balign 16\\n\"\n";
        s += "    \".globl " + sym + "\\n\"\n";
        s += "    \".type " + sym + ", @object\\n\"\n";
        s += "    \"" + sym + ":\\n\"\n";
        s += "    \".incbin " + asm_string(path) + "\\n\"\n";
        s += "    \".globl " + sym + "_end\\n\"\n";
        s += "    \"" + sym + "_end:\\n\"\n";
        s += "    \".byte 0\\n\"\n";
        s += "    \".size " + sym + ", . - " + sym + "\\n\"\n";
    };
    for (const char* name : {"patterns", "dict", "text", "offsets", "masks"}) {
        const std::string file =
            std::string(name) == "patterns" ? "hyphen_patterns.txt" : "hyphen_" + std::string(name) + ".bin";
        blob("brivane_hyphen_" + std::string(name), out_dir + "/" + file);
    }
    s += "    \".popsection\\n\");\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) fail("usage: hyphen_gen PATTERNS_TEX EXCEPTIONS_TEX WORD_LIST OUT_DIR");
    const std::string tex = read_file(argv[1]);
    const std::string extex = read_file(argv[2]);
    const std::string words_text = read_file(argv[3]);
    const std::string out_dir = argv[4];

    // Pattern text.
    const auto pattern_tokens = tex_group(tex, "patterns");
    if (pattern_tokens.empty()) fail("no patterns in " + std::string(argv[1]));
    std::string ptext =
        "% US English hyphenation patterns in Liang's notation: the \\patterns of plain TeX's\n"
        "% hyphen.tex by Frank M. Liang (groff's hyphen.us), unchanged, twelve to a line.\n"
        "% Generated at build time by hyphen_gen from libs/compose/data/hyphen.us.\n"
        "% " +
        std::to_string(pattern_tokens.size()) + " patterns.\n";
    for (std::size_t i = 0; i < pattern_tokens.size(); ++i) {
        ptext += pattern_tokens[i];
        ptext += (i + 1) % PATTERNS_PER_LINE == 0 || i + 1 == pattern_tokens.size() ? '\n' : ' ';
    }
    const Patterns pat = Patterns::parse(ptext);
    if (pat.size() != pattern_tokens.size()) fail("patterns were dropped or repeated");

    Exceptions ex;
    add_exceptions(ex, tex_group(tex, "hyphenation"));
    add_exceptions(ex, tex_group(extex, "hyphenation"));

    // Word list: lower-cased, only the dictionary's alphabet.
    std::set<std::string> words;
    std::istringstream lines(words_text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::u32string w;
        bool ok = true;
        bool letter = false;
        for (char32_t c : utf8::decode(line)) {
            c = lower(c);
            if (base_letter(c) != 0) {
                letter = true;
            } else if (c != U'\'') {
                ok = false;
            }
            w.push_back(c);
        }
        if (ok && letter && w.size() <= MAX_WORD_CHARS) words.insert(encode(w));
    }

    std::string file("BVHYPH1\n");
    std::string prev;
    // The expanded list, as Dictionary::from_bytes makes it from the file's entries.
    std::string text;
    std::vector<std::uint32_t> offsets{0};
    std::vector<std::uint64_t> masks;
    for (const auto& w : words) {
        const std::u32string chars = utf8::decode(w);
        const auto pos = hyphenate(pat, ex, chars);
        std::string form;
        std::size_t k = 0;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (k < pos.size() && pos[k] == i) {
                form += '-';
                ++k;
            }
            utf8::append(form, chars[i]);
        }
        std::size_t p = 0;
        while (p < prev.size() && p < form.size() && p < 255 && prev[p] == form[p]) ++p;
        file += static_cast<char>(p);
        file.append(form, p);
        file += '\n';
        masks.push_back(brivane::compose::form_letters(form, [&](char c) { text += c; }));
        offsets.push_back(static_cast<std::uint32_t>(text.size()));
        prev = std::move(form);
    }
    if (text.size() > UINT32_MAX) fail("the word list is too long for 32-bit offsets");

    const std::string blob = deflate_raw(file);
    const auto bytes_of = [](const auto& v) {
        return std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
    };
    write_file(out_dir + "/hyphen_patterns.txt", ptext);
    write_file(out_dir + "/hyphen_dict.bin", blob);
    write_file(out_dir + "/hyphen_text.bin", text);
    write_file(out_dir + "/hyphen_offsets.bin", bytes_of(offsets));
    write_file(out_dir + "/hyphen_masks.bin", bytes_of(masks));
    std::uint64_t hash = fnv1a(ptext);
    for (const std::string_view data :
         {std::string_view(blob), std::string_view(text), bytes_of(offsets), bytes_of(masks)}) {
        hash = fnv1a(data, hash);
    }
    write_file(out_dir + "/hyphen_data.cpp", embed_source(out_dir, hash));
    std::cout << "hyphen_gen: " << pat.size() << " patterns, " << ex.size() << " exceptions, " << words.size()
              << " words\n";
    return 0;
}
