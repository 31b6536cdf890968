#include "doc/lists.h"

#include <algorithm>
#include <deque>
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

// What numbering reads of a paragraph's resolved values.
struct ListProps {
    ListType type = ListType::None;
    std::string name;
    std::optional<uint32_t> startAt;
};

// Resolves the list values of paragraph formats, each distinct one once. Overrides that leave
// the three list attributes alone (the common case: indents, spacing, character overrides)
// cannot change them, so such a format takes its style's values, kept per style name; the
// others are looked up among the formats seen so far. A format in the style of the one before
// costs one comparison of names, as the composer's pass over the same formats does.
class ListResolver {
public:
    explicit ListResolver(const Styles& styles) : styles_(styles) {}

    const ListProps& operator()(const ParaFormat& format) {
        const ParaAttrs& over = *format.para;
        if (!format.para.is_default() && (over.listType || over.listName || over.startAt.is_set())) {
            auto& seen = overridden_[format.style];
            for (const auto& [f, props] : seen)
                if (*f == format) return props;
            return seen.emplace_back(&format, resolve(format)).second;
        }
        if (last_style_ && *last_style_ == format.style) return *last_;
        auto it = by_style_.find(format.style);
        if (it == by_style_.end()) it = by_style_.emplace(format.style, resolve(format)).first;
        last_style_ = &it->first;
        last_ = &it->second;
        return it->second;
    }

private:
    ListProps resolve(const ParaFormat& format) const {
        const ResolvedPara r = styles_.resolve_para(format);
        return {r.para.listType, r.para.listName, r.para.startAt};
    }

    const Styles& styles_;
    std::map<std::string, ListProps, std::less<>> by_style_;
    std::map<std::string, std::deque<std::pair<const ParaFormat*, ListProps>>, std::less<>> overridden_;
    const std::string* last_style_ = nullptr;
    const ListProps* last_ = nullptr;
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
            const ListProps& p = resolve(format);
            if (p.type == ListType::Numbers && p.name == name) count = next_number(count, p.startAt);
        }
    }
    return count;
}

uint32_t list_start(std::span<const NumberedList> lists, const Styles& styles, std::span<const Shared<Spread>> spreads,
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

std::vector<uint32_t> list_numbers(const Styles& styles, std::span<const ParaFormat> paras, const ListStart& start) {
    ListResolver resolve(styles);
    std::vector<uint32_t> numbers(paras.size(), 0);
    std::map<std::string, uint32_t, std::less<>> named;
    uint32_t run = 0;
    for (size_t i = 0; i < paras.size(); ++i) {
        const ListProps& p = resolve(paras[i]);
        if (p.type == ListType::None) {
            run = 0;
        } else if (p.type == ListType::Numbers) {
            if (p.name.empty()) {
                run = numbers[i] = next_number(run, p.startAt);
            } else {
                auto it = named.find(p.name);
                if (it == named.end()) it = named.emplace(p.name, start ? start(p.name) : 0).first;
                it->second = numbers[i] = next_number(it->second, p.startAt);
            }
        }
    }
    return numbers;
}

}  // namespace brivane::doc

namespace brivane::doc {

uint32_t Document::list_start(StoryId story, std::string_view name) const {
    return doc::list_start(settings.lists, *styles, spreads, stories, story, name);
}

std::vector<uint32_t> Document::list_numbers(StoryId id) const {
    const Story* s = story(id);
    if (!s) return {};
    return doc::list_numbers(*styles, s->paras, [&](const std::string& name) { return list_start(id, name); });
}

}  // namespace brivane::doc
