// `Session::execute`, the one road of every command, with the crash guard and smart text reflow.

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include <spdlog/spdlog.h>

#include "doc/item/item.h"
#include "doc/nesting.h"
#include "doc/page.h"
#include "doc/story.h"
#include "engine/cmd/edit.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/object.h"
#include "engine/cmd/place_text.h"
#include "engine/cmd/lengths.h"
#include "engine/guard.h"
#include "engine/recovery.h"
#include "engine/session.h"
#include "engine/spread_memo.h"

namespace brivane::engine {

// The active document as the command found it: kept only for the crash path.
struct PreCommand {
    std::uint64_t uid = 0;
    DocPtr doc;
    doc::Selection selection;
    std::uint64_t version = 0;
};

namespace {

// The transforms `transform.again` replays.
constexpr std::array<std::string_view, 5> RECORDED_TRANSFORMS{"transform.move", "transform.flip", "transform.scale",
                                                              "transform.shear", "transform.rotate"};

// Whether an item of the document spreads, a group member included, is a live caption: the
// items the caption refresh looks at.
bool has_live_caption(const doc::Document& d, SpreadVerdicts& verdicts) {
    return verdicts.any(d.spreads, [](const doc::Spread& spread) {
        bool found = false;
        const auto visit = [&](const doc::Item& item) { found = found || item.liveCaption.has_value(); };
        for (const auto& item : spread.items) {
            item->walk(visit);
            if (found) return true;
        }
        return false;
    });
}

std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& spread : d.spreads) n += spread->pages.size();
    return n;
}

const FrameFill* frame_in(const StoryFill& fill, doc::ItemId frame) {
    for (const FrameFill& f : fill.frames)
        if (f.frame == frame) return &f;
    return nullptr;
}

// One trimming step on `d`: removes the story's last frame and the last page when that frame
// shows no text and stands alone on the document's last page, a page reflow added (`added`).
// False when it stops. The page is looked at first and the story composed only when the page
// could go: a story whose text ends before the pages the document was made with is not composed
// again after every letter typed into it. `known`: the composition of `d` as it is, when the
// caller holds it.
bool trim_once(doc::Document& d, doc::StoryId story, StoryComposer& composer, std::span<const doc::PageId> added,
               const StoryFill* known) {
    const doc::Story* s = d.story(story);
    if (!s || s->frames.size() < 2) return false;
    const doc::ItemId last = s->frames.back();
    const auto page = d.page_of_item(last);
    if (!page) return false;
    const std::uint64_t pages = page_count(d);
    if (pages < 2 || *page != pages - 1) return false;
    if (std::ranges::find(added, cmd::place_text::page_ids(d)[*page]) == added.end()) return false;
    std::size_t on_page = 0;
    for (const auto& spread : d.spreads)
        for (const auto& item : spread->items)
            if (d.page_of_item(item->id) == page) ++on_page;
    if (on_page != 1) return false;
    const std::optional<StoryFill> fresh = known ? std::nullopt : composer.fresh(d, story);
    if (const StoryFill* fill = known ? known : fresh ? &*fresh : nullptr)
        if (const FrameFill* f = frame_in(*fill, last); f && f->holds_text) return false;
    if (!d.remove_item(last)) return false;
    const std::array<std::uint64_t, 1> doomed{*page};
    return d.delete_pages(doomed).has_value();
}

}  // namespace

void Session::smart_reflow(DocState& state, doc::StoryId story) {
    if (!cache) return;
    const doc::Story* s = state.doc->story(story);
    if (!s) return;
    const auto fill = cache->cached(state.doc, story);
    if (!fill) return;
    bool grow = false;
    if (fill->overset) {
        grow = true;
    } else {
        if (s->frames.size() <= 1) return;
        const FrameFill* last = frame_in(*fill, s->frames.back());
        if (last && last->holds_text) return;
    }
    doc::Document copy = state.doc->clone();
    // A reflow that can do nothing (no page left to add, no added page to take away) leaves the
    // document as it was, so that the edit before it, or a click that changed nothing, is not
    // taken for a change.
    bool changed = false;
    if (grow) {
        const std::vector<doc::PageId> before = cmd::place_text::page_ids(copy);
        if (hooks.autoflow)
            (void)hooks.autoflow(copy, story, cmd::place_text::REFLOW_PAGE_LIMIT, cache->shared_cache());
        cmd::place_text::note_added_pages(before, copy, state.reflow_pages);
        const doc::Story* after = copy.story(story);
        changed = cmd::place_text::page_ids(copy) != before || !after || after->frames != s->frames;
    } else {
        // The first step reads the composition of the document as it is; each later one composes
        // the document its step before left.
        for (const StoryFill* known = &*fill; trim_once(copy, story, *cache, state.reflow_pages, known);)
            known = nullptr, changed = true;
    }
    if (!changed) return;
    state.doc = std::make_shared<const doc::Document>(std::move(copy));
    state.bump();
}

void Session::refresh_after_edit(DocState& s, const DocPtr& before) {
    // Frames sized by their text follow the edit of their text.
    if (before && s.doc != before) {
        doc::Document copy = s.doc->clone();
        if (cmd::object::fit_sized_frames(copy, before.get()))
            s.doc = std::make_shared<const doc::Document>(std::move(copy));
    }
    // Text reflows after what changed the document; a command that changed nothing finds it
    // reflowed after the last change.
    if (prefs.smartTextReflow && (!before || s.doc != before))
        if (auto story = s.doc->settings->primaryStory; story && s.doc->story(*story)) smart_reflow(s, *story);
    if (hooks.refresh_live_captions && has_live_caption(*s.doc, s.live_captions)) {
        doc::Document copy = s.doc->clone();
        if (hooks.refresh_live_captions(copy)) s.doc = std::make_shared<const doc::Document>(std::move(copy));
    }
    if (!before || s.doc == before) return;
    if (hooks.image_toc_signature && hooks.refresh_image_toc) {
        auto was = hooks.image_toc_signature(*before, s.image_tables);
        auto now = was ? hooks.image_toc_signature(*s.doc, s.image_tables) : std::nullopt;
        if (was && now && *was != *now) {
            doc::Document copy = s.doc->clone();
            if (auto changed = hooks.refresh_image_toc(copy); changed && *changed)
                s.doc = std::make_shared<const doc::Document>(std::move(copy));
        }
    }
    if (hooks.refresh_bleed_backgrounds &&
        (!hooks.bleed_backgrounds_stale || hooks.bleed_backgrounds_stale(*s.doc, s.bleed_checks))) {
        doc::Document copy = s.doc->clone();
        if (auto changed = hooks.refresh_bleed_backgrounds(copy); changed && *changed)
            s.doc = std::make_shared<const doc::Document>(std::move(copy));
    }
}

namespace {

// Commands running on this thread, one inside another.
thread_local std::size_t t_nesting = 0;

struct Nested {
    Nested() { ++t_nesting; }
    ~Nested() { --t_nesting; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
};

// How deeply the spreads and stories of `now` that `before` does not share nest: group levels
// (a frame's pasted content counting as one) and the containers of stories. Shared parts were
// checked when they were made.
std::size_t deepest_change(const doc::Document& now, const doc::Document& before) {
    std::size_t deepest = 0;
    const auto spreads = [&](const doc::SpreadList& list, const doc::SpreadList& old) {
        std::unordered_set<const void*> kept;
        for (const auto& spread : old) kept.insert(spread.get());
        for (const auto& spread : list)
            if (spread && !kept.contains(spread.get()))
                for (const auto& item : spread->items) deepest = std::max(deepest, item->group_depth());
    };
    if (now.spreads.unshared_bytes(&before.spreads) != 0) spreads(now.spreads, before.spreads);
    if (now.parents.unshared_bytes(&before.parents) != 0) spreads(now.parents, before.parents);
    for (const auto& [id, story] : now.stories) {
        if (!story) continue;
        const auto old = before.stories.find(id);
        if (old != before.stories.end() && old->second == story) continue;
        deepest = std::max(deepest, doc::nesting_depth(*story));
    }
    return deepest;
}

// The refusal of an edit that would nest deeper than the model holds, in the words of what the
// person did.
Said too_deep(std::string_view id) {
    if (id.starts_with("edit.paste"))
        return said("pasting here would nest objects more than {} levels deep", doc::MAX_NESTING);
    return said("this would nest objects more than {} levels deep", doc::MAX_NESTING);
}

}  // namespace

EngineResult<json::Value> Session::execute(std::string_view id, const json::Value& params) {
    if (t_nesting >= guard::MAX_NESTING)
        return std::unexpected(EngineError::unavailable(
            std::string(id), said("more than {} commands running inside one another", guard::MAX_NESTING)));
    const Nested nested;
    std::optional<PreCommand> before;
    if (const DocState* s = active_state()) before = PreCommand{s->uid, s->doc, s->selection, s->version};
    try {
        return run_command(id, params);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const std::string message = guard::panic_message(failure);
        const bool report = note_panic(id, message);
        if (report) guard::report_panic({message, guard::panic_location(failure)});
        crash_path(id, message, before ? &*before : nullptr, report);
        return std::unexpected(EngineError::internal(std::string(id), message));
    }
}

bool Session::note_panic(std::string_view id, const std::string& message) {
    const auto now = clock();
    if (last_panic && last_panic->command == id && last_panic->message == message &&
        now - last_panic->at < guard::REPEAT_WINDOW) {
        ++last_panic->repeats;
        return false;
    }
    if (last_panic && last_panic->repeats > 0)
        guard::logger()->error("command `{}` panicked {} more times: {}", last_panic->command, last_panic->repeats,
                               last_panic->message);
    last_panic = LoggedPanic{std::string(id), message, now, 0};
    return true;
}

void Session::crash_path(std::string_view id, const std::string& message, const PreCommand* before, bool log_it) {
    if (before)
        if (DocState* s = active_state(); s && s->uid == before->uid) {
            s->doc = before->doc;
            s->selection = before->selection;
            s->interaction.reset();
            s->version = std::max(s->version, before->version);
            s->bump();
        }
    auto log = guard::logger();
    if (recovery_dir) {
        const auto now = clock();
        if (!last_crash_save || now - *last_crash_save >= CRASH_SAVE_INTERVAL) {
            last_crash_save = now;
            if (auto saved = recovery::save(*this, *recovery_dir); !saved)
                log->error("crash recovery save after `{}` failed: {}", id, saved.error().message());
        }
    }
    if (log_it) log->error("command `{}` panicked: {}", id, message);
}

EngineResult<json::Value> Session::run_command(std::string_view id, const json::Value& params) {
    const cmd::CommandSpec* row = cmd::find_command(id, table);
    if (!row) return std::unexpected(EngineError::unknown_command(std::string(id)));

    // Availability, with the waiver for commands told their targets by id.
    if (auto reason = row->enabled ? row->enabled(*this) : std::nullopt) {
        auto named = *reason == "nothing selected" ? cmd::named_targets(*row, params) : std::nullopt;
        if (!named) return std::unexpected(EngineError::unavailable(std::string(id), std::move(*reason)));
        const DocState* s = active_state();
        if (!s) return std::unexpected(EngineError::no_document());
        for (doc::ItemId target : *named)
            if (!s->doc->item(target))
                return std::unexpected(
                    EngineError::unavailable(std::string(id), said("no object with id {}", target.value)));
    }

    // Every parameter has the type and the range its documentation gives before the handler runs.
    if (auto refused = cmd::check_params(id, row->params, params)) return std::unexpected(std::move(*refused));

    if (id != "data.preview" && (row->edits || row->logged))
        if (DocState* s = active_state()) s->end_preview();

    // The document as the handler finds it, to tell whether the command changed it.
    std::optional<std::pair<std::uint64_t, DocPtr>> pre;
    doc::Selection pre_selection;
    if (const DocState* s = active_state()) {
        pre.emplace(s->uid, s->doc);
        pre_selection = s->selection;
    }

    auto result = row->run(*this, params);
    if (!result) return result;

    // Whatever road added the pages (a duplicated spread, pasted pages, a merge, an import), the
    // page numbers stay within their 32-bit width: an edit that would wrap a page to "0" is undone.
    if (row->edits && pre)
        if (DocState* s = active_state(); s && s->uid == pre->first && s->doc != pre->second &&
                                          !cmd::layout::numbering_fits(*s->doc) &&
                                          cmd::layout::numbering_fits(*pre->second)) {
            s->doc = pre->second;
            s->selection = pre_selection;
            s->bump();
            return std::unexpected(cmd::bad(id, std::string(cmd::layout::NUMBERING_LIMIT)));
        }

    // Whatever road nested the objects (a paste into a frame, a group of groups, a script), the
    // document keeps within the nesting every file can hold, so that it can always be saved and
    // its recovery copy written: an edit that would nest deeper is undone.
    if (pre)
        if (DocState* s = active_state(); s && s->uid == pre->first && s->doc != pre->second &&
                                          deepest_change(*s->doc, *pre->second) > doc::MAX_NESTING) {
            s->doc = pre->second;
            s->selection = pre_selection;
            s->bump();
            return std::unexpected(cmd::bad(id, too_deep(id)));
        }

    // The handler may have opened, activated or closed documents: look again.
    if (DocState* s = active_state()) {
        const doc::Document& d = *s->doc;
        if (d.layers.empty()) {
            s->active_layer.reset();
        } else if (!s->active_layer || std::ranges::none_of(d.layers, [&](const doc::Layer& l) {
                       return l.id == *s->active_layer;
                   })) {
            s->active_layer = d.layers.front().id;
        }
    }

    if (std::ranges::find(RECORDED_TRANSFORMS, id) != RECORDED_TRANSFORMS.end())
        if (const DocState* s = active_state()) {
            const std::vector<doc::ItemId> ids = s->selection.items;
            const bool interacting = s->interaction.has_value();
            json::Value entry = params;
            if (entry.is_object()) {
                entry.erase("ids");
                entry.erase("id");
            }
            RecentTransforms& rt = recent_transforms;
            if (ids == rt.ids) {
                if (interacting && rt.in_interaction && !rt.list.empty() && rt.list.back().first == id)
                    rt.list.pop_back();
            } else {
                rt.list.clear();
                rt.ids = ids;
            }
            rt.list.emplace_back(std::string(id), std::move(entry));
            rt.in_interaction = interacting;
        }

    if (row->edits)
        if (DocState* s = active_state(); s && !s->interaction) {
            const bool same_doc = pre && pre->first == s->uid;
            refresh_after_edit(*s, same_doc ? pre->second : nullptr);
            if (same_doc && s->doc != pre->second) {
                s->history.memory_limit = std::size_t{prefs.historyMemoryMB} << 20;
                push_undo(*s, HistoryEntry{std::string(row->label), s->selection, pre->second});
            }
        }

    // Whatever changed the document (an undo or redo, a reflow, a deleted page or layer), the
    // selection names only what it still holds.
    if (DocState* s = active_state(); s && (!pre || pre->first != s->uid || s->doc != pre->second))
        cmd::edit::drop_missing(s->selection, *s->doc);

    if (row->logged) log.emplace_back(std::string(id), params);
    return result;
}

}  // namespace brivane::engine
