/*
 * Keeps a file's list definitions by identifier and turns each list paragraph into attributes of a
 * named list that has no levels. Definitions must be in place before the paragraphs that use them,
 * since applying a level looks it up and advances its counters. Labels and formats that the
 * attributes can't express are tallied along the way, and the tallies become warnings at the end.
 */
#include "textimport/list_levels.h"

#include <algorithm>

#include <fmt/format.h>

#include "doc/attrs/numbering.h"

namespace brivane::textimport {

void ListNumbering::define(const std::string& id, std::vector<ListLevel> levels) {
    if (levels.size() > LEVELS) levels.resize(LEVELS);
    // Checked before `operator[]`, which would insert the new list. Assigning only `levels` below
    // leaves `shown` and `ours` untouched, so numbering continues across a redefinition.
    if (lists_.size() >= LISTS && !lists_.contains(id)) return;
    lists_[id].levels = std::move(levels);
}

void ListNumbering::define_level(const std::string& id, std::uint32_t ilvl, ListLevel level) {
    if (ilvl >= LEVELS || (lists_.size() >= LISTS && !lists_.contains(id))) return;
    auto& levels = lists_[id].levels;
    // Levels skipped by the resize stay `defined == false`, and both lookups treat them as absent.
    if (levels.size() <= ilvl) levels.resize(ilvl + 1);
    levels[ilvl] = std::move(level);
}

// The pointer refers into the list's vector, so defining levels of that list again can invalidate
// it.
const ListLevel* ListNumbering::level(std::string_view id, std::uint32_t ilvl) const {
    const auto it = lists_.find(std::string(id));
    if (it == lists_.end() || ilvl >= it->second.levels.size() || !it->second.levels[ilvl].defined) return nullptr;
    return &it->second.levels[ilvl];
}

namespace {

// The label as the file shows it for item 1 of every level, `ours` as the list attributes do.
std::string label_example(const std::vector<ListLevel>& levels, std::string_view label) {
    std::string out;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != LABEL_NUMBER || i + 1 >= label.size()) {
            out += label[i];
            continue;
        }
        const auto k = static_cast<std::size_t>(label[++i] - '0');
        // A digit beyond the defined levels falls back to arabic: LABEL_NUMBER "0" "."
        // LABEL_NUMBER "1" gives "1.1".
        const auto style = k < levels.size() ? levels[k].style : std::nullopt;
        out += doc::format(style.value_or(doc::NumberStyle::Arabic), 1);
    }
    return out;
}

}  // namespace

bool ListNumbering::apply(std::string_view id, std::uint32_t ilvl, doc::ParaAttrs& attrs) {
    if (ilvl >= LEVELS) ilvl = LEVELS - 1;
    const auto it = lists_.find(std::string(id));
    if (it == lists_.end()) return false;
    List& list = it->second;
    if (ilvl >= list.levels.size() || !list.levels[ilvl].defined) return false;
    const ListLevel& level = list.levels[ilvl];
    // Returns before any counter changes, so an item without a label neither counts nor restarts
    // deeper levels; a bullet item does restart them.
    if (level.kind == ListLevel::Kind::None) return true;
    for (std::uint32_t below = ilvl + 1; below < LEVELS; ++below) list.shown[below] = 0;

    doc::ParaAttrs a;
    a.leftIndent = level.leftIndent;
    a.rightIndent = level.rightIndent;
    a.firstLineIndent = level.firstLineIndent;
    a.listName = fmt::format("{} {}.{}", prefix_, id, ilvl + 1);
    a.listSeparator = level.separator;
    if (level.kind == ListLevel::Kind::Bullets) {
        a.listType = doc::ListType::Bullets;
        a.bulletChar = level.label;
    } else {
        a.listType = doc::ListType::Numbers;
        if (!level.style) ++other_formats_;
        a.numberStyle = level.style.value_or(doc::NumberStyle::Arabic);
        // The attributes show the number and a full stop: other labels are counted.
        const std::string exact{LABEL_NUMBER, static_cast<char>('0' + ilvl), '.'};
        if (level.label != exact) {
            ++other_labels_;
            std::string form = label_example(list.levels, level.label);
            if (label_forms_.size() < 3 && std::ranges::find(label_forms_, form) == label_forms_.end())
                label_forms_.push_back(std::move(form));
        }
        // Counts stop at the largest number, as the list numbers do.
        const auto next = [](std::uint32_t n) { return n == UINT32_MAX ? n : n + 1; };
        // Zero in `shown` means no item yet, so a start of 0 is raised to 1 and `next` must not
        // wrap round to 0.
        const std::uint32_t shown =
            list.shown[ilvl] == 0 ? std::max<std::uint32_t>(level.start, 1) : next(list.shown[ilvl]);
        const std::uint32_t ours = next(list.ours[ilvl]);
        // `ours` isn't cleared when a higher level restarts this one. After items 1 and 2 and a
        // restart, `shown` is 1 but `ours` is 3, so `startAt` becomes 1; the following item is 2
        // in both and needs none.
        if (shown != ours) a.startAt = shown;
        list.shown[ilvl] = list.ours[ilvl] = shown;
    }
    // Copied first because `attrs` is overwritten by the level's attributes before the paragraph's
    // own are merged on top.
    doc::ParaAttrs own = attrs;
    attrs = std::move(a);
    attrs.merge(own);
    return true;
}

void ListNumbering::finish(std::vector<pkg::Warning>& warnings, std::string_view file, std::string_view stop) const {
    if (other_formats_ > 0)
        warnings.push_back(pkg::warning(
            fmt::format("{{}} list paragraph(s) in the {} use a numbering format read as arabic numbers{}", file, stop),
            other_formats_));
    if (other_labels_ > 0) {
        std::string forms;
        for (const std::string& f : label_forms_) forms += fmt::format("{}\"{}\"", forms.empty() ? "" : ", ", f);
        warnings.push_back(pkg::warning(
            fmt::format("{{}} list paragraph(s) are numbered like {{}} in the {} and show their number with a full "
                        "stop instead{}",
                        file, stop),
            other_labels_, forms));
    }
}

std::string word_label(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            out += LABEL_NUMBER;
            // Word counts levels from 1 and labels from 0, so "%1." becomes LABEL_NUMBER, "0" and
            // "."; a "%" without a digit 1 to 9 after it stays literal.
            out += static_cast<char>(text[++i] - 1);
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace brivane::textimport
