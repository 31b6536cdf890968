#include "doc/lists.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "doc/document.h"
#include "doc/reading_order.h"
#include "doc/settings.h"
#include "doc/story.h"
#include "doc/styles/styles.h"

namespace brivane::doc {

namespace {

// What numbering reads of a paragraph's resolved values. The name lies in the style's resolved
// values or in the paragraph's overrides, both of which outlive the use of one answer.
struct ListProps {
    ListType type = ListType::None;
    std::string_view name;
    std::optional<uint32_t> startAt;
};

// Resolves the list values of paragraph formats in constant time each. Resolution applies a
// format's overrides over its style's resolved values, and the three list attributes resolve
// field by field, so the style's values (resolved once per style name) with the format's own
// list overrides laid over them are the values full resolution gives; the other overrides
// (indents, spacing, character overrides) cannot change them. Paragraphs that each restart
// their list at a number of their own therefore cost no more than equal ones.
class ListResolver {
public:
    explicit ListResolver(const Styles& styles) : styles_(styles) {}

    ListProps operator()(const ParaFormat& format) {
        const StyleProps& base = style_props(format.style);
        ListProps out{base.type, base.name, base.startAt};
        if (format.para.is_default()) return out;
        const ParaAttrs& over = *format.para;
        if (over.listType) out.type = *over.listType;
        if (over.listName) out.name = *over.listName;
        if (over.startAt.is_set()) out.startAt = over.startAt.as_optional();
        return out;
    }

private:
    struct StyleProps {
        ListType type = ListType::None;
        std::string name;
        std::optional<uint32_t> startAt;
    };

    const StyleProps& style_props(const std::string& style) {
        if (last_style_ && *last_style_ == style) return *last_;
        auto it = by_style_.find(style);
        if (it == by_style_.end()) {
            const ResolvedPara r = styles_.resolve_para_style(style);
            it = by_style_.emplace(style, StyleProps{r.para.listType, r.para.listName, r.para.startAt}).first;
        }
        last_style_ = &it->first;
        last_ = &it->second;
        return it->second;
    }

    const Styles& styles_;
    std::map<std::string, StyleProps, std::less<>> by_style_;
    const std::string* last_style_ = nullptr;
    const StyleProps* last_ = nullptr;
};

uint32_t next_number(uint32_t previous, std::optional<uint32_t> startAt) {
    if (startAt) return *startAt == 0 ? 1 : *startAt;
    return previous == std::numeric_limits<uint32_t>::max() ? previous : previous + 1;
}

}  // namespace

uint32_t list_count(const Styles& styles, std::span<const Story* const> stories, std::string_view name) {
    ListResolver resolve(styles);
    uint32_t count = 0;
    for (const Story* story : stories) {
        for (const ParaFormat& format : story->paras) {
            const ListProps p = resolve(format);
            if (p.type == ListType::Numbers && p.name == name) count = next_number(count, p.startAt);
        }
    }
    return count;
}

uint32_t list_start(std::span<const NumberedList> lists, const Styles& styles, const SpreadList& spreads,
                    const std::map<StoryId, Shared<Story>>& stories, StoryId story, std::string_view name) {
    if (std::none_of(lists.begin(), lists.end(),
                     [&](const NumberedList& l) { return l.continueAcrossStories && l.name == name; }))
        return 0;
    const auto found = stories.find(story);
    if (found == stories.end()) return 0;
    std::vector<const Story*> all{found->second.get()};
    all.reserve(stories.size());
    for (const auto& [id, s] : stories)
        if (id != story) all.push_back(s.get());
    const std::vector<ReadingKey> keys = reading_keys(spreads, all);
    std::vector<size_t> before;
    for (size_t k = 1; k < all.size(); ++k)
        if (keys[k] < keys[0]) before.push_back(k);
    std::sort(before.begin(), before.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<const Story*> ordered;
    ordered.reserve(before.size());
    for (size_t k : before) ordered.push_back(all[k]);
    return list_count(styles, ordered, name);
}

namespace lists {

// The numbers of the first `count` formats from `it` on.
template <class It>
std::vector<uint32_t> numbers_of(const Styles& styles, It it, size_t count, const ListStart& start) {
    ListResolver resolve(styles);
    std::vector<uint32_t> numbers(count, 0);
    std::map<std::string, uint32_t, std::less<>> named;
    uint32_t run = 0;
    for (size_t i = 0; i < count; ++i, ++it) {
        const ListProps p = resolve(*it);
        if (p.type == ListType::None) {
            run = 0;
        } else if (p.type == ListType::Numbers) {
            if (p.name.empty()) {
                run = numbers[i] = next_number(run, p.startAt);
            } else {
                auto found = named.find(p.name);
                if (found == named.end()) {
                    std::string name(p.name);
                    const uint32_t first = start ? start(name) : 0;
                    found = named.emplace(std::move(name), first).first;
                }
                found->second = numbers[i] = next_number(found->second, p.startAt);
            }
        }
    }
    return numbers;
}

}  // namespace lists

std::vector<uint32_t> list_numbers(const Styles& styles, std::span<const ParaFormat> paras, const ListStart& start) {
    return lists::numbers_of(styles, paras.begin(), paras.size(), start);
}

std::vector<uint32_t> list_numbers(const Styles& styles, const Story& story, const ListStart& start, size_t count) {
    return lists::numbers_of(styles, story.paras.begin(), std::min(count, story.paras.size()), start);
}

}  // namespace brivane::doc

namespace brivane::doc {

uint32_t Document::list_start(StoryId story, std::string_view name) const {
    return doc::list_start(settings->lists, *styles, spreads, stories, story, name);
}

std::vector<uint32_t> Document::list_numbers(StoryId id) const {
    const Story* s = story(id);
    if (!s) return {};
    return doc::list_numbers(*styles, *s, [&](const std::string& name) { return list_start(id, name); });
}

}  // namespace brivane::doc
