#pragma once
// The benchmark corpus as a document, as plain pdfTeX sets it (bench/tex_peer.sh): one story
// threaded through one 4.5 × 7.5 in frame a page, Source Serif 4 10 pt on 12 pt, justified by the
// paragraph composer with a 10 pt first-line indent, hyphen penalty as TeX's 50. The test build
// (without BRIVANE_TEX_PEER) takes the first 40 paragraphs only.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compose/pool.h"
#include "compose/story.h"
#include "corpus.h"
#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/styles/styles.h"
#include "fonts/fontdb.h"

namespace brivane::bench {

inline constexpr double POINTS_PER_INCH = 72;
inline constexpr double MARGIN = 36;

inline std::vector<std::string> paragraphs() {
    std::vector<std::string> out = corpus_paragraphs();
#ifndef BRIVANE_TEX_PEER
    out.resize(std::min<std::size_t>(out.size(), 40));  // the test build: a part, once
#endif
    return out;
}

// The corpus's type, on every paragraph style of `d`.
inline void set_corpus_styles(doc::Document& d) {
    for (doc::ParagraphStyle& s : doc::make_mut(d.styles).paragraph) {
        s.chars.fontFamily = std::string("Source Serif 4");
        s.chars.fontStyle = std::string("Regular");
        s.chars.size = 10.0;
        s.chars.leading = doc::Leading::automatic();
        s.para.autoLeading = 1.2;
        s.para.firstLineIndent = 10.0;
        s.para.align = doc::Align::LeftJustified;
        s.para.composer = doc::Composer::Paragraph;
        s.para.hyphWeight = 0.0;  // penalty 50, as TeX's \hyphenpenalty
    }
}

// The paragraphs as one story threaded through `pages` frames of 4.5 × 7.5 in.
inline doc::Document make_document(const std::vector<std::string>& paras, std::uint64_t pages) {
    doc::NewDocument n;
    n.width = 4.5 * POINTS_PER_INCH + 2 * MARGIN;
    n.height = 7.5 * POINTS_PER_INCH + 2 * MARGIN;
    n.margins = {MARGIN, MARGIN, MARGIN, MARGIN};
    n.pages = pages;
    n.facingPages = false;
    n.primaryTextFrame = true;
    doc::Document d = doc::Document::new_(n);
    std::string text;
    for (const std::string& p : paras) text += (text.empty() ? "" : "\n") + p;
    if (!d.set_story_text(*d.settings->primaryStory, text)) std::abort();
    set_corpus_styles(d);
    return d;
}

inline compose::ComposedStory compose_once(const doc::Document& d, compose::WorkerPool* pool) {
    const doc::StoryId id = *d.settings->primaryStory;
    const auto frames = compose::frame_specs(d, id);
    return compose::compose_with_db(d, *d.story(id), frames, {}, fonts::FontDb::global(), pool);
}

inline std::size_t used_frames(const compose::ComposedStory& c) {
    std::size_t n = 0;
    for (const auto& f : c.frames) n += f.lines.empty() ? 0 : 1;
    return n;
}

// The corpus document with as many pages as the story fills.
inline const doc::Document& corpus_document() {
    static const doc::Document d = [] {
        const auto paras = paragraphs();
        const std::uint64_t guess = paras.size() / 2 + 8;
        const auto first = compose_once(make_document(paras, guess), nullptr);
        if (first.overset) {
            std::fprintf(stderr, "the corpus does not fit %llu pages\n", (unsigned long long)guess);
            std::abort();
        }
        return make_document(paras, used_frames(first));
    }();
    return d;
}

}  // namespace brivane::bench
