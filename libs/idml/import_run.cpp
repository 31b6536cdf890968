// The import driver: preferences, the steps of the other import files in their fixed order,
// layers and sections, and the links made once everything exists: pending index references,
// hyperlink targets and frame threads.

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "doc/index.h"
#include "doc/shared.h"
#include "doc/xref.h"
#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"
#include "json/utf8.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;

// The colour for the layer made when a package has none, and for a colour list that does not hold
// three numbers.
constexpr doc::Rgb8 LIGHT_BLUE{43, 155, 255};

// The layer colour table in its order, for the default colour of the n-th layer.
constexpr std::array<const char*, 16> LAYER_COLORS{"LightBlue", "Red",   "Green",  "Blue",   "Yellow",    "Magenta",
                                                   "Cyan",      "Gray",  "Black",  "Orange", "DarkGreen", "Teal",
                                                   "Tan",       "Brown", "Violet", "Gold"};

doc::Rgb8 rgb(const names::Rgb& c) { return {std::get<0>(c), std::get<1>(c), std::get<2>(c)}; }

doc::Rgb8 layer_color(const El& layer, std::size_t index) {
    // The table repeats after 16 layers, so the layer with index 16 gets the first colour again.
    // The literal numbers apply only if the name is unknown to the lookup.
    const doc::Rgb8 fallback = rgb(names::layer_color_in(LAYER_COLORS[index % 16]).value_or(names::Rgb{43, 155, 255}));
    const El* color = layer.prop_el("LayerColor");
    if (!color) return fallback;
    // The colour is stated either as a list of three numbers or as a name. Items that are not
    // numbers are dropped by the list reader, so a list with one bad component has two values and
    // gives light blue, not the colour of the layer's position.
    if (color->get("type") == "list") {
        const std::vector<double> v = list_numbers_in(*color);
        if (v.size() != 3) return LIGHT_BLUE;
        // The list reader has already removed non-finite numbers, so the clamped value can be
        // converted without a NaN test.
        const auto byte = [](double x) { return static_cast<std::uint8_t>(std::clamp(x, 0.0, 255.0)); };
        return {byte(v[0]), byte(v[1]), byte(v[2])};
    }
    // An unknown name falls back to the table colour.
    const auto named = names::layer_color_in(json::utf8::trim(color->text_content()));
    return named ? rgb(*named) : fallback;
}

doc::NumberStyle section_style(std::string_view word) {
    if (word == "UpperRoman") return doc::NumberStyle::UpperRoman;
    if (word == "LowerRoman") return doc::NumberStyle::LowerRoman;
    if (word == "UpperLetters") return doc::NumberStyle::UpperLetters;
    if (word == "LowerLetters") return doc::NumberStyle::LowerLetters;
    if (word == "Symbols") return doc::NumberStyle::Symbols;
    return doc::NumberStyle::Arabic;
}

// Leaves the field untouched when the attribute is absent or not finite, so the value from the
// settings' defaults or from an earlier element stands.
void set_if(const El& e, std::string_view key, double& field) {
    if (const auto v = finite_num(e, key)) field = *v;
}

}  // namespace

// Called for every element of the list; one that matches no branch changes nothing. When the same
// kind of preference comes twice, the later one overrides just the fields it states, except for
// the margins, which are replaced as a whole.
void Importer::preferences(const El& e) {
    doc::DocSettings& s = settings;
    const std::string_view local = e.local();
    if (local == "TextPreference") {
        set_if(e, "SuperscriptSize", s.advancedType.superscriptSize);
        set_if(e, "SuperscriptPosition", s.advancedType.superscriptPosition);
        set_if(e, "SubscriptSize", s.advancedType.subscriptSize);
        set_if(e, "SubscriptPosition", s.advancedType.subscriptPosition);
    } else if (local == "ViewPreference") {
        if (const auto u = e.get("HorizontalMeasurementUnits")) s.horizontalUnits = names::unit_in(*u);
        if (const auto u = e.get("VerticalMeasurementUnits")) s.verticalUnits = names::unit_in(*u);
        set_if(e, "CursorKeyIncrement", s.keyboardIncrement);
    } else if (local == "GridPreference") {
        set_if(e, "BaselineStart", s.baselineGrid.start);
        set_if(e, "BaselineDivision", s.baselineGrid.increment);
        // The threshold is stated in percent and stored as a ratio: 75 becomes 0.75.
        if (const auto v = finite_num(e, "BaselineViewThreshold")) s.baselineGrid.viewThreshold = *v / 100;
        if (const auto r = e.get("BaselineGridRelativeOption"))
            s.baselineGrid.relativeTo = r->find("Margin") != std::string_view::npos ? doc::GridRelative::TopMargin
                                                                                    : doc::GridRelative::TopOfPage;
        set_if(e, "HorizontalGridlineDivision", s.grid.horizontal);
        set_if(e, "VerticalGridlineDivision", s.grid.vertical);
        if (const auto v = e.num("HorizontalGridSubdivision")) s.grid.subdivisions = whole_count(*v);
        if (const auto v = e.boolean("GridsInBack")) s.grid.inBack = *v;
    } else if (local == "MarginPreference") {
        // Built from scratch, so an absent field gets the default given here and not the value of
        // an earlier element.
        MarginPref m;
        const auto get = [&](std::string_view key, double fallback) { return finite_num(e, key).value_or(fallback); };
        m.top = get("Top", 36);
        m.bottom = get("Bottom", 36);
        m.left = get("Left", 36);
        m.right = get("Right", 36);
        const auto columns = e.num("ColumnCount");
        m.columns = columns ? whole_count(*columns) : 1;
        m.gutter = get("ColumnGutter", 12);
        margin_pref = m;
    } else if (local == "DocumentPreference") {
        if (const auto v = e.get("OverprintBlack")) s.overprintBlack = *v != "false";
        set_if(e, "PageWidth", s.pageWidth);
        set_if(e, "PageHeight", s.pageHeight);
        if (const auto v = e.boolean("FacingPages")) s.facingPages = *v;
        if (const auto v = e.get("PageBinding")) s.rightToLeftBinding = *v == "RightToLeft";
        // The order here is top, bottom, inside or left, outside or right, which differs from the
        // top, left, bottom, right of the four-side reader. The slug below uses the same order as
        // the bleed.
        set_if(e, "DocumentBleedTopOffset", s.bleed[0]);
        set_if(e, "DocumentBleedBottomOffset", s.bleed[1]);
        set_if(e, "DocumentBleedInsideOrLeftOffset", s.bleed[2]);
        set_if(e, "DocumentBleedOutsideOrRightOffset", s.bleed[3]);
        set_if(e, "SlugTopOffset", s.slug[0]);
        set_if(e, "SlugBottomOffset", s.slug[1]);
        set_if(e, "SlugInsideOrLeftOffset", s.slug[2]);
        set_if(e, "SlugRightOrOutsideOffset", s.slug[3]);
        if (const auto v = e.get("Intent"))
            s.intent = *v == "WebIntent"      ? doc::Intent::Web
                       : *v == "MobileIntent" ? doc::Intent::Mobile
                                              : doc::Intent::Print;
        if (const auto v = e.boolean("CreatePrimaryTextFrame")) s.primaryTextFrame = *v;
    } else if (local == "PasteboardPreference") {
        if (const auto v = e.get("PasteboardMargins")) {
            const std::vector<double> n = numbers_in(*v);
            // The size test also catches a value that is not a number, since such words are
            // dropped in reading. Anything but two non-negative numbers leaves the pasteboard as
            // it was.
            if (n.size() == 2 && n[0] >= 0 && n[1] >= 0) s.pasteboard = {n[0], n[1]};
        }
    } else if (local == "TransparencyPreference") {
        if (const auto v = e.get("BlendingSpace"))
            s.blendSpace = *v == "RGB" ? doc::BlendSpace::Rgb : doc::BlendSpace::Cmyk;
    }
}

// The order of the steps is part of the result, because each step looks up ids and tables that
// earlier ones have filled, and ids are handed out as elements are met. The elements must stay in
// place for the whole run, as pointers to some of them are kept.
void Importer::run(std::span<const El> elements) {
    // 1-7: preferences, East Asian tables, colours, styles, footnote options.
    for (const El& e : elements) preferences(e);
    composite_fonts(elements);
    kinsoku_tables(elements);
    mojikumi_tables(elements);
    graphics(elements);
    read_styles(elements);
    footnote_options(elements);
    text_variables(elements);

    // 8: layers, numbered first.
    for (const El& e : elements) {
        if (e.local() != "Layer") continue;
        doc::Layer l;
        l.id = doc::LayerId{take_id()};
        // The number of layers read so far serves as the index of this one, so the colour has to
        // be taken before the layer is appended.
        l.color = layer_color(e, layers.size());
        l.name = std::string(e.get("Name").value_or("Layer"));
        // The comparisons decide what a missing attribute means: those tested against "false"
        // default to true, those tested against "true" default to false. A layer that states
        // nothing is visible, printable and unlocked.
        l.visible = e.get("Visible") != "false";
        l.locked = e.get("Locked") == "true";
        l.printable = e.get("Printable") != "false";
        l.showGuides = e.get("ShowGuides") != "false";
        l.suppressWrapWhenHidden = e.get("IgnoreWrap") == "true";
        if (const auto self = e.get("Self")) layer_ids[std::string(*self)] = l.id;
        layers.push_back(std::move(l));
    }
    // From here on there is at least one layer.
    if (layers.empty()) {
        doc::Layer l;
        l.id = doc::LayerId{take_id()};
        l.name = "Layer 1";
        l.color = LIGHT_BLUE;
        layers.push_back(std::move(l));
    }

    // 9-10: cross-reference formats, then the first index's topics.
    xref_formats(elements);
    for (const El& e : elements)
        if (e.local() == "Index") {
            index_topics_of(e, {});
            break;
        }

    // 11-13: stories, then what ties into them. The endnote stories' ranges are known first, so
    // that a reference finds its text whichever story comes first.
    const std::function<void(const El&)> ranges_in = [&](const El& e) {
        // The search goes down through every element except into a range itself, so a range nested
        // in another is not recorded. For a repeated id the first range is kept. The map holds
        // pointers into the element list.
        for (const El* child : e.elements()) {
            if (child->local() == "EndnoteRange") {
                if (const auto self = child->get("Self")) endnote_ranges.try_emplace(std::string(*self), child);
            } else {
                ranges_in(*child);
            }
        }
    };
    for (const El& e : elements)
        if (e.local() == "Story" && e.get("IsEndnoteStory") == "true") ranges_in(e);
    for (const El& e : elements) {
        if (e.local() != "Story") continue;
        // The id is taken and recorded before the story is read, so it is already known while its
        // content is processed.
        const doc::StoryId id{take_id()};
        if (const auto self = e.get("Self")) story_ids[std::string(*self)] = id;
        // With several endnote stories the first one is kept as the document's, though the ranges
        // of all of them have been collected.
        if (e.get("IsEndnoteStory") == "true" && !endnote_story) endnote_story = id;
        stories.insert_or_assign(id, story(e, id));
    }
    // This has to wait until all stories are read, since it needs one that has text.
    place_pending_index_refs();
    for (const El& e : elements)
        if (e.local() == "Hyperlink") hyperlink(e);

    // 14-15: every parent spread has its id before the first is read; then the spreads.
    std::vector<std::pair<const El*, doc::SpreadId>> masters;
    for (const El& e : elements)
        if (e.local() == "MasterSpread") {
            const doc::SpreadId id{take_id()};
            if (const auto self = e.get("Self")) parent_ids[std::string(*self)] = id;
            masters.emplace_back(&e, id);
        }
    // Reading in a second pass lets a parent spread refer to one that comes later in the list.
    for (const auto& [e, id] : masters) parents.push_back(spread(*e, id, true));
    for (const El& e : elements)
        if (e.local() == "Spread") {
            const doc::SpreadId id{take_id()};
            spreads.push_back(spread(e, id, false));
        }

    // 16: sections, ordered by their first page; the first page always starts one.
    for (const El& e : elements) {
        if (e.local() != "Section") continue;
        const auto start = e.get("PageStart");
        if (!start) continue;
        // Pages are found by their id, which is why sections come after the spreads. A section
        // without a start page, or with an unknown one, is dropped.
        const auto page = page_indices.find(std::string(*start));
        if (page == page_indices.end()) continue;
        doc::Section s;
        s.start = page->second;
        const bool continues = e.get("ContinueNumbering") != "false";
        // A number is set when the section starts on the first page or states that it does not
        // continue; otherwise it stays unset and the count runs on. A section at page index 4 with
        // ContinueNumbering "false" and PageNumberStart 9 starts at 9, and one at index 0 without
        // a stated number starts at 1.
        if (!(s.start > 0 && continues)) {
            const auto n = e.num("PageNumberStart");
            s.startNumber = n ? whole_count(*n) : 1;
        }
        s.style = section_style(json::utf8::trim(e.prop("PageNumberStyle").value_or("")));
        s.prefix = std::string(e.get("SectionPrefix").value_or(""));
        s.marker = std::string(e.get("Marker").value_or(""));
        s.includePrefix = e.get("IncludeSectionPrefix") == "true";
        sections.push_back(std::move(s));
    }
    // The sort must be stable, because the erase that follows keeps the first of several sections
    // on the same page, and that should be the first one read. Starts of 4, 0, 4 become 0, 4, with
    // the earlier of the two fours.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const doc::Section& a, const doc::Section& b) { return a.start < b.start; });
    sections.erase(std::unique(sections.begin(), sections.end(),
                               [](const doc::Section& a, const doc::Section& b) { return a.start == b.start; }),
                   sections.end());
    // Afterwards the list is not empty and its first section covers the first page.
    if (sections.empty() || sections.front().start != 0) {
        doc::Section first;
        first.startNumber = 1;
        sections.insert(sections.begin(), std::move(first));
    }

    // 17: frame threads.
    thread_frames();
}

void Importer::place_pending_index_refs() {
    if (pending_index_refs.empty()) return;
    // The references go to the first story that has text. If there is none they stay pending.
    for (auto& [id, s] : stories) {
        if (s.text.empty()) continue;
        std::vector<doc::IndexRef> refs = std::move(pending_index_refs);
        pending_index_refs.clear();
        // All go in at position 0, so they are inserted from last to first to keep their order: A,
        // B, C are inserted as C, B, A.
        for (auto it = refs.rbegin(); it != refs.rend(); ++it) s.insert_index_ref(0, std::move(*it));
        return;
    }
}

void Importer::hyperlink(const El& e) {
    const auto source = e.get("Source");
    const auto destination = e.prop("Destination");
    // A hyperlink lacking either end, or whose ends were not met in the import, is passed over
    // without an error.
    if (!source || !destination) return;
    const auto from = link_sources.find(std::string(*source));
    const auto to = destination_anchors.find(std::string(json::utf8::trim(*destination)));
    if (from == link_sources.end() || to == destination_anchors.end()) return;
    // The source is remembered as a story and an index into its cross-references, so none may be
    // removed or reordered before this step. The index is checked against the size before use.
    const auto [story_id, k] = from->second;
    const auto s = stories.find(story_id);
    if (s == stories.end() || k >= s->second.xrefs.size()) return;
    doc::make_mut(s->second.xrefs.mut(k)).target = to->second;
}

void Importer::thread_frames() {
    std::vector<FrameLink> links = std::move(frame_links);
    frame_links.clear();

    // The story of every text frame of the spreads, then of the parent spreads, found once: the
    // first frame met with an id keeps it.
    std::unordered_map<std::uint64_t, doc::StoryId> frame_story;
    for (const auto* list : {&spreads, &parents})
        for (const doc::Spread& sp : *list)
            for (const auto& top : sp.items)
                top->walk([&](const doc::Item& i) {
                    if (const doc::TextFrame* t = i.content.text()) frame_story.try_emplace(i.id.value, t->story);
                });

    // Groups the links by the story their frame shows, keeping the order in which the links were
    // recorded. A link whose item is not a text frame of any spread is left out.
    std::map<doc::StoryId, std::vector<std::size_t>> groups;
    for (std::size_t p = 0; p < links.size(); ++p)
        if (const auto it = frame_story.find(links[p].item.value); it != frame_story.end())
            groups[it->second].push_back(p);

    for (const auto& [story_id, positions] : groups) {
        std::unordered_set<std::uint64_t> ids;
        for (const std::size_t p : positions) ids.insert(links[p].item.value);
        std::unordered_map<std::uint64_t, std::uint64_t> next;
        for (const std::size_t p : positions) {
            // A successor counts only if it is a known item within the same story's group, so a
            // thread cannot lead into another story.
            const auto n = item_ids.find(links[p].next);
            if (n != item_ids.end() && ids.contains(n->second.value)) next[links[p].item.value] = n->second.value;
        }
        std::unordered_set<std::uint64_t> has_prev;
        for (const auto& [from, to] : next) has_prev.insert(to);
        std::vector<doc::ItemId> order;
        std::unordered_set<std::uint64_t> placed;
        // Each chain starts at a frame that no other leads to and is followed to its end. With the
        // links A to C, B to nothing and C to B, only A is a start, and the order is A, C, B.
        for (const std::size_t p : positions) {
            std::uint64_t f = links[p].item.value;
            if (has_prev.contains(f) || placed.contains(f)) continue;
            // The insert fails on a frame that is already placed, which ends the walk when two
            // frames lead to the same one or the links turn back.
            while (placed.insert(f).second) {
                order.push_back(doc::ItemId{f});
                const auto n = next.find(f);
                if (n == next.end()) break;
                f = n->second;
            }
        }
        // A closed ring, such as A to B and B to A, has no start and is missed by the walk above.
        // Its frames are added here in recorded order, so every frame of the group is listed
        // exactly once.
        for (const std::size_t p : positions)
            if (placed.insert(links[p].item.value).second) order.push_back(links[p].item);
        // Replaces the story's whole frame list; a story without recorded links keeps the one it
        // has.
        if (const auto s = stories.find(story_id); s != stories.end()) s->second.frames = std::move(order);
    }
}

}  // namespace brivane::idml::import_
