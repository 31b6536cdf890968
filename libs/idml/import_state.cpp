// The importer's starting state, the document it completes, and the attribute lookup with
// object-style fallback.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "doc/endnotes.h"
#include "doc/vars.h"
#include "idml/import.h"

namespace brivane::idml::import_ {

namespace {

// The swatches a new document starts with, less the unlocked ones.
std::vector<color::Swatch> locked_defaults() {
    std::vector<color::Swatch> out;
    for (color::Swatch& s : color::swatch::default_swatches())
        if (s.locked) out.push_back(std::move(s));
    return out;
}

// "%" as "%25", then ":" as "%3a", for a style name used as an id.
std::string escape_style_id(std::string_view name) {
    // The percent sign is escaped too, so different names give different ids: "a:b" becomes
    // "a%3ab", while a literal "a%3ab" becomes "a%253ab".
    std::string out;
    for (const char c : name) {
        if (c == '%') out += "%25";
        else if (c == ':') out += "%3a";
        else out += c;
    }
    return out;
}

// The first match wins. The view points into attrs and is valid only as long as they are.
std::optional<std::string_view> find_attr(const Attrs& attrs, std::string_view name) {
    for (const auto& [k, v] : attrs)
        if (k == name) return std::string_view(v);
    return std::nullopt;
}

}  // namespace

// Truncates to a count of at least 1: 2.9 gives 2, -3 gives 1 and 1e12 gives 4294967295. The clamp
// must come before the cast, since casting an out-of-range double is undefined, and NaN is caught
// first because clamp would pass it through.
std::uint32_t whole_count(double value) {
    if (std::isnan(value)) return 1;
    const double v = std::clamp(value, 1.0, 4294967295.0);
    return static_cast<std::uint32_t>(v);
}

Importer Importer::new_(LinkedFileReader reader) {
    Importer im;
    im.settings = doc::DocSettings::default_();
    im.swatches = locked_defaults();
    im.inks = doc::InkManager{};
    im.styles = doc::Styles::default_();
    // The starting paragraph styles inherit from nothing until a basedOn is set again.
    for (doc::ParagraphStyle& p : im.styles.paragraph) p.basedOn.reset();
    im.footnoteOptions = doc::FootnoteOptions::default_();
    im.xrefFormats = doc::xref::default_formats();
    im.reader = std::move(reader);
    // The ids by which IDML refers to its built-in swatches, mapped to the bracketed names used
    // here, so they are known before any swatch has been read.
    im.swatch_names = {
        {"Swatch/None", "[None]"},
        {"Color/Paper", "[Paper]"},
        {"Color/Black", "[Black]"},
        {"Color/Registration", "[Registration]"},
    };
    return im;
}

// Consumes the importer: its parts are moved into the document, so it can be called once and only
// on an rvalue. Both error checks come before the first of those moves.
std::expected<doc::Document, IdmlError> Importer::finish(const Attrs& root) && {
    std::string title;
    if (const auto name = find_attr(root, "Name")) {
        // The suffix is removed as often as it occurs: "Flyer.indd.indd" gives "Flyer", and a bare
        // ".indd" gives an empty title that becomes "Untitled".
        std::string_view t = *name;
        while (t.ends_with(".indd")) t.remove_suffix(5);
        title = std::string(t);
    }
    if (title.empty()) title = "Untitled";
    // The walks over stories and tables record a fault and carry on, so this is where an exceeded
    // bound turns into a failed import.
    if (fault) return std::unexpected(IdmlError::invalid(*fault));
    if (spreads.empty()) return std::unexpected(IdmlError::invalid("document has no spreads"));

    doc::Document d;  // default text variables, cross-reference formats, endnote and merge options
    d.title = std::move(title);
    d.settings = std::move(settings);
    // Must follow the move of settings, which would otherwise overwrite the lists.
    d.settings.mut().lists = std::move(lists);
    for (doc::Spread& s : spreads) d.spreads.push_back(doc::make_shared_part<doc::Spread>(std::move(s)));
    for (doc::Spread& s : parents) d.parents.push_back(doc::make_shared_part<doc::Spread>(std::move(s)));
    d.layers = std::move(layers);
    for (auto& [id, story] : stories) d.stories.emplace(id, doc::make_shared_part<doc::Story>(std::move(story)));
    d.styles = doc::make_shared_part<doc::Styles>(std::move(styles));
    d.swatches = std::move(swatches);
    d.colorGroups = std::move(colorGroups);
    d.conditions = std::move(conditions);
    d.inks = std::move(inks);
    d.strokeStyles = std::move(strokeStyles);
    d.sections = std::move(sections);
    for (auto& [id, asset] : assets) d.assets.emplace(id, doc::make_shared_part<doc::Asset>(std::move(asset)));
    d.footnoteOptions = std::move(footnoteOptions);
    d.xrefFormats = std::move(xrefFormats);
    d.textVariables = std::move(textVariables);

    d.endnoteOptions = doc::EndnoteOptions::default_();
    // The endnote story shows the endnotes read into the other stories, numbered as they stand.
    if (endnote_story && d.stories.contains(*endnote_story)) {
        // Needs d.stories to be filled already, since the sync works on the document and its
        // stories. An endnote story that was not imported leaves the document without one.
        d.endnoteStory = endnote_story;
        d.sync_endnote_story();
    }
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A system clock set before 1970 gives a negative count, which is stored as 0.
    d.created = std::max<std::int64_t>(now, 0);
    d.modified = 0;
    // Hands over the importer's counter, so the document goes on numbering where the import
    // stopped.
    d.nextId = next_id;
    return d;
}

// The flattened groups are only counted during the import and are reported here as one warning,
// whatever their number.
std::vector<pkg::Warning> Importer::warnings() const {
    std::vector<pkg::Warning> out = notices;
    if (flattened_groups > 0)
        out.push_back(pkg::warning("{} groups nested deeper than {} levels were flattened into the group above them",
                                   flattened_groups, doc::MAX_NESTING));
    return out;
}

// The element's own attribute wins, then the applied object style, then the styles that one is
// based on, nearest first. An unknown style id ends the search without a value.
std::optional<std::string> Importer::attr_or_style(const Attrs& attributes, std::string_view name) const {
    if (const auto own = find_attr(attributes, name)) return std::string(*own);
    const auto applied = find_attr(attributes, "AppliedObjectStyle");
    if (!applied) return std::nullopt;
    std::string id(*applied);
    // The bound ends the search when styles are based on each other in a circle. It looks at the
    // applied style and at most 15 styles above it.
    for (int level = 0; level < 16; ++level) {
        const auto it = object_style_elements.find(id);
        if (it == object_style_elements.end()) return std::nullopt;
        if (const auto v = it->second.get(name)) return std::string(*v);
        auto based = it->second.prop("BasedOn");
        if (!based) return std::nullopt;
        // BasedOn holds either a full id or a bare name. A bare "Box: big" is escaped and prefixed
        // to "ObjectStyle/Box%3a big", the form of the map's keys.
        id = based->starts_with("ObjectStyle/") ? std::move(*based) : "ObjectStyle/" + escape_style_id(*based);
    }
    return std::nullopt;
}

}  // namespace brivane::idml::import_
