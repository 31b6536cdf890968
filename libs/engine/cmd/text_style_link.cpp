// Breaking the targets' link to their paragraph or character style.

#include <algorithm>

#include <fmt/format.h>

#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

// Resolves what each target looks like now, stores that as local formatting and only then names
// the neutral style. The session's selection and the text itself are not changed.
EngineResult<json::Value> break_link(Session& session, const json::Value& params) {
    const std::string kind = str_param(params, "kind").value_or("paragraph");
    if (kind != "paragraph" && kind != "character")
        return std::unexpected(bad("style.breakLink", said("unknown kind `{}`", kind)));
    const bool paragraph = kind == "paragraph";
    // The targets are worked out before the edit starts. Their offsets stay valid throughout,
    // since only formats change and no text is inserted or removed.
    const std::vector<FormatTarget> targets = format_targets(session);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        const auto styles = d.styles;  // the sheets as they stand at the start
        for (const FormatTarget& t : targets) {
            doc::Story* story = d.text_story_mut(t.story, t.cell);
            if (!story) continue;
            if (paragraph) {
                story->format_paras(t.start, t.end, [&](doc::ParaFormat& p) {
                    // The paragraph must be resolved before its style name is replaced. Done the
                    // other way round, the look of the old style would be lost.
                    const doc::ResolvedPara r = styles->resolve_para(p);
                    p.style = "[No Paragraph Style]";
                    // With the style gone the paragraph rests on the defaults, so what differs
                    // from them is kept as its own formatting.
                    p.para = doc::ParaProps::defaults().delta(r.para);
                    p.chars = doc::CharProps::defaults().delta(r.chars);
                });
                continue;
            }
            // Character formatting rests on the paragraph's, so the range is cut at paragraph
            // bounds and each piece gets its own base. A target of 5 to 20 over paragraphs 0 to 10
            // and 11 to 30 becomes 5 to 10 and 11 to 20.
            const std::vector<doc::ByteRange> paras = story->para_ranges();
            for (std::size_t i = 0; i < paras.size(); ++i) {
                const std::size_t s = std::max<std::uint64_t>(paras[i].start, t.start);
                const std::size_t e = std::min<std::uint64_t>(paras[i].end, t.end);
                if (s >= e) continue;
                const doc::CharProps base = styles->resolve_para(para_format_at(*story, paras[i].start)).chars;
                story->format_chars(s, e, [&](doc::CharFormat& f) {
                    const doc::CharProps r = styles->resolve_char(base, f);
                    // Only the difference from the paragraph's look is stored, so the run goes on
                    // following its paragraph in everything else.
                    f.over = base.delta(r);
                    f.style = "[None]";
                });
            }
        }
        return json::Value(nullptr);
    });
}

Rows style_link_rows() {
    return {
        {.id = "style.breakLink",
         .label = "Break Link to Style",
         .params = "{kind: paragraph|character} — the selected text keeps its look as local formatting, with [No Paragraph Style] / [None]",
         .enabled = has_text_or_frames,
         .run = break_link,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::text
