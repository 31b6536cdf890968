#pragma once
// Desired spacing and kinsoku preparation of a shaped paragraph, run once before hyphenation and
// breaking: it sets what the breakers read (the hang of hanging characters, the ideographic-space
// flag, the space width of U+3000, the break class after each glyph from the paragraph's kinsoku
// set, CJK pairs, bunri-kinshi and rensuuji), then applies the paragraph's desired word spacing,
// letter spacing and glyph scaling to the advances, so that lines are measured at their desired
// spacing and only stretch or shrink from there. Changes the glyphs in place; never fails.

#include <span>

namespace brivane::doc {
struct ParaProps;
}

namespace brivane::compose {

namespace shape {
struct Glyph;
}

void apply_desired_spacing(std::span<shape::Glyph> glyphs, const doc::ParaProps& para);

}  // namespace brivane::compose
