#pragma once
// A generated story like a long chapter: about 200 KB of text in 3,000 paragraphs, 10,000
// character runs (one in ten with overrides of its own, the rest plain) and a few hundred
// footnotes, text anchors, cross-references and index markers. Built directly, without the
// editing operations, so that every benchmark starts from the same record.

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "doc/index.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/xref.h"

namespace brivane::bench {

inline doc::Story sample_story(size_t paragraphs = 3000, size_t runs = 10000, size_t target_bytes = 200'000) {
    using namespace doc;
    std::mt19937 rng(42);
    const char* words[] = {"layout ", "spread ", "frame ", "story ", "kerning ", "glyph ",
                           "colour ", "m\xC3\xA9lange ", "caf\xC3\xA9 ", "\xE2\x80\x94 "};
    const char32_t marks[] = {FOOTNOTE_MARK, ANCHOR_MARK, XREF_MARK, INDEX_MARK};
    const char* para_styles[] = {"[Basic Paragraph]", "Body Text", "Heading 2", "Caption"};
    const char* run_styles[] = {"[None]", "Emphasis", "Strong"};

    Story s = Story::new_(StoryId{9});
    std::vector<ParaFormat> paras;  // built whole, then put into the story
    std::vector<CharRun> chars;
    std::string text;
    const size_t per_para = target_bytes / paragraphs;
    const size_t runs_per_para = runs / paragraphs;  // the remainder goes to the first paragraphs
    size_t extra_runs = runs - runs_per_para * paragraphs;
    size_t mark_count = 0;
    for (size_t p = 0; p < paragraphs; ++p) {
        ParaFormat pf;
        pf.style = para_styles[rng() % 4];
        if (p % 50 == 0) pf.para.mut().spaceBefore = 12.0;
        paras.push_back(std::move(pf));
        const size_t nruns = runs_per_para + (extra_runs > 0 ? (extra_runs--, 1) : 0);
        std::string para;
        while (para.size() < per_para) para += words[rng() % 10];
        if (p % 8 == 0) {  // 375 marks in all
            const char32_t m = marks[mark_count++ % 4];
            para.insert(para.find(' ') + 1, mark_text(m));
        }
        if (p + 1 < paragraphs) para += '\n';
        // Cut the paragraph into runs on character boundaries.
        size_t start = 0;
        for (size_t r = 0; r < nruns; ++r) {
            size_t end = r + 1 == nruns ? para.size() : snap_position(para, para.size() * (r + 1) / nruns);
            if (end <= start) continue;
            CharRun run{end - start, CharFormat{run_styles[r % 3], {}}};
            if (rng() % 10 == 0) run.format.over.mut().tracking = 10.0 * static_cast<double>(r);
            chars.push_back(std::move(run));
            start = end;
        }
        text += para;
    }
    s.text = text;
    s.paras = paras;
    s.chars = chars;
    for (size_t i = 0; i < text.size();) {
        const size_t k = text.find("\xEE\x80", i);
        if (k == std::string::npos) break;
        const char32_t m = 0xE000 + (static_cast<unsigned char>(text[k + 2]) - 0x80);
        if (m == FOOTNOTE_MARK)
            s.notes.push_back(make_shared_part<Footnote>(Footnote{s.notes.size() + 1, Story::new_(StoryId{0})}));
        else if (m == ANCHOR_MARK)
            s.anchors.push_back(make_shared_part<TextAnchor>(TextAnchor{s.next_anchor_id(), "Anchor"}));
        else if (m == XREF_MARK)
            s.xrefs.push_back(make_shared_part<CrossRef>(CrossRef{1, "Page Number"}));
        else if (m == INDEX_MARK)
            s.indexRefs.push_back(make_shared_part<IndexRef>(IndexRef{{"topic"}, {}, {}}));
        i = k + 3;
    }
    return s;
}

// The sample story with a point of edit: a letter inside a run, halfway through the text, and
// the floor of an edit there (std::string::insert of one byte plus a count of the line feeds
// before it) on a copy of the text.
struct EditPoint {
    doc::Story story = sample_story();
    std::string text = story.text.str();  // the floor's own copy
    size_t mid = 0;                 // a letter inside a run, halfway through the text

    EditPoint() {
        mid = story.text.size() / 2;
        while (story.text[mid] < 'a' || story.text[mid] > 'z' || story.text[mid - 1] < 'a' ||
               story.text[mid - 1] > 'z')
            ++mid;
    }
    void floor() {
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(mid), 'x');
        benchmark::DoNotOptimize(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(mid), '\n'));
    }
    void reset_floor() { text.erase(mid, 1); }
};

}  // namespace brivane::bench
