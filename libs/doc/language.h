#pragma once
// The language a document was made in. Its text carries it (the default paragraph style's
// language), and what the program writes into the document follows it: cross-reference formats
// and their names, the endnote heading, variable names and dates, the index's and the table of
// contents' titles and styles. Exports name it.

#include <array>
#include <string>
#include <string_view>

namespace brivane::doc {

struct Document;
struct Story;

// The language name a new document made in the French interface gives its text.
inline constexpr std::string_view FRENCH_FRANCE = "French: France";

// The language name of the document's text: what its default paragraph style resolves to
// ("English: USA" for a document that never named one).
std::string document_language(const Document& d);
// The tag of that language ("fr-FR", "en-US"); "und" when the name is "[No Language]" or unknown.
std::string document_language_tag(const Document& d);

// The language name of a story's text: its first run, resolved through its first paragraph's style.
std::string story_language(const Document& d, const Story& story);
// The tag of that language, "und" when unknown.
std::string story_language_tag(const Document& d, const Story& story);

// The tag of a language name, "und" when unknown.
std::string tag_of_language(std::string_view name);

// How dates and times are written in a language: the month and weekday names, full and short,
// the marks of morning and afternoon, and, as a sheet's format codes, the forms a sheet's dates
// take where its format leaves them to the reader's language (the short date, with a time, the
// system's long date and time).
struct DateWords {
    std::array<std::string_view, 12> months, short_months;
    std::array<std::string_view, 7> days, short_days;  // from Sunday
    std::string_view am, pm;
    std::string_view short_date, short_date_time, long_date, long_time;
};
extern const DateWords ENGLISH_DATES;
// The date words of the language of tag `tag` (English for a language without its own).
const DateWords& date_words(std::string_view tag);

// How numbers are written in a language: its decimal mark and the mark between groups of three
// digits (French: a comma and a narrow no-break space; English: a point and a comma), and the
// words of its dates.
struct NumberMarks {
    std::string_view decimal = ".";
    std::string_view thousands = ",";
    const DateWords* dates = &ENGLISH_DATES;
};
NumberMarks number_marks(std::string_view tag);

// A text the program writes into a document, in the language of tag `tag`: the French form for
// a French tag, else `english` itself. The English texts are the keys.
std::string_view generated_text(std::string_view tag, std::string_view english);

}  // namespace brivane::doc
