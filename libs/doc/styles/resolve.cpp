// Style resolution: layering the defaults, the based-on chains and local overrides.

#include "doc/styles/styles.h"

#include "doc/story.h"

namespace brivane::doc {

ResolvedPara Styles::resolve_para_style(std::string_view name) const {
    ResolvedPara out;
    for (const ParagraphStyle& style : para_chain(name)) {
        out.para.apply(style.para);
        out.chars.apply(style.chars);
    }
    return out;
}

ResolvedPara Styles::resolve_para(const ParaFormat& format) const {
    ResolvedPara out = resolve_para_style(format.style);
    // Most paragraphs and runs override nothing: an empty handle needs no pass over the fields.
    if (!format.para.is_default()) out.para.apply(*format.para);
    if (!format.chars.is_default()) out.chars.apply(*format.chars);
    return out;
}

CharProps Styles::resolve_char(const CharProps& base, const CharFormat& run) const {
    CharProps out = base;
    for (const CharacterStyle& style : char_chain(run.style)) out.apply(style.chars);
    if (!run.over.is_default()) out.apply(*run.over);
    return out;
}

}  // namespace brivane::doc
