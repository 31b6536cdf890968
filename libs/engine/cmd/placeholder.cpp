// Placeholder text: a text frame's story filled with as many whole filler sentences as its
// frames show, found by composing a scratch copy of the document.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compose/composed.h"
#include "compose/story.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::text {

namespace {

constexpr std::string_view CMD = "type.fillWithPlaceholder";

// The passage, one sentence each, every one but the last with its separating space.
constexpr std::array<std::string_view, 8> SENTENCES{
    "Vemo ellum quisque arcet velut tempora sint, ne veriora pareant laudemque fieri. ",
    "Orbis tantum lumine sedet, et nocte serena campos aurea per silvas ducit. ",
    "Magna cura tenet omnes qui litora longa petunt sub caelo quieto et claro. ",
    "Verba pauca manent, sed libri plures crescunt in aulis antiquis. ",
    "Nemo scit quando venti mutabunt cursum navium per undas altas maris. ",
    "Tabula picta pendet ubi pueri discunt litteras et numeros simul. ",
    "Flumen lente fluit inter colles virides ad mare longinquum semper. ",
    "Hic finis paginae est, donec nova verba venient cum luce matutina tua.",
};
constexpr std::size_t MAX_SENTENCES = 400;

}  // namespace

std::string placeholder_passage() {
    std::string out;
    for (const std::string_view s : SENTENCES) out += s;
    return out;
}

EngineResult<json::Value> fill_placeholder(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    std::optional<doc::ItemId> frame;
    if (const auto id = id_param(params, "frame")) frame = doc::ItemId{*id};
    else if (!s->selection.items.empty()) frame = s->selection.items.front();
    else if (s->selection.text && s->selection.text->frame) frame = s->selection.text->frame;

    std::optional<doc::StoryId> story;
    if (frame) {
        const doc::Item* item = s->doc->item(*frame);
        if (const doc::TextFrame* text = item ? item->content.text() : nullptr) story = text->story;
        else if (auto converted = session.execute("object.content", {{"ids", {frame->value}}, {"type", "text"}});
                 !converted)
            return converted;
    }
    if (!story) story = story_of(session, params);
    if (!story) return std::unexpected(bad(CMD, "select a text frame"));
    s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    // Filler takes an empty story, or one holding filler already; what a person wrote is never
    // replaced by it.
    if (const doc::Story* held = s->doc->story(*story); held && !held->text.empty()) {
        std::string passage;
        for (std::size_t i = 0; passage.size() < held->text.size() && i < MAX_SENTENCES; ++i) {
            passage += SENTENCES[i % SENTENCES.size()];
            if (i % SENTENCES.size() == SENTENCES.size() - 1) passage += ' ';
        }
        if (!passage.starts_with(held->text.str()))
            return std::unexpected(bad(CMD, "the frame holds text: placeholder text fills an empty frame"));
    }

    // Three sentences more at a time until the story overflows its frames, then back to the last
    // whole sentence before the first text that found no room.
    doc::Document scratch = s->doc->clone();
    std::string filler;
    for (std::size_t i = 0; i < MAX_SENTENCES; ++i) {
        filler += SENTENCES[i % SENTENCES.size()];
        if (i % SENTENCES.size() == SENTENCES.size() - 1) filler += ' ';
        if (i % 3 != 2) continue;
        if (auto set = scratch.set_story_text(*story, filler); !set) return std::unexpected(EngineError::from(set.error()));
        const compose::ComposedStory composed = compose::compose_story(scratch, *story);
        if (!composed.overset) continue;
        const std::size_t p = std::min(*composed.overset, filler.size());
        const std::size_t stop = p >= 2 ? filler.rfind(". ", p - 2) : std::string::npos;
        filler.resize(stop == std::string::npos ? p : stop + 1);
        break;
    }
    const std::string text(filler.substr(0, filler.find_last_not_of(" ") + 1));

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (auto set = d.set_story_text(*story, text); !set) return std::unexpected(EngineError::from(set.error()));
        // The selection is not moved, only kept within the new text.
        if (sel.text && sel.text->story == *story && !sel.text->cell) {
            sel.text->anchor = limit_offset(text, sel.text->anchor);
            sel.text->focus = limit_offset(text, sel.text->focus);
        }
        return json::Value(nullptr);
    });
}

}  // namespace brivane::engine::cmd::text
