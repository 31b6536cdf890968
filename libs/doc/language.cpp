/*
 * Finds the language of a document or story by resolving its styles, and supplies the words, date
 * forms and number marks for a language. The work runs in two steps: a language name is read from
 * resolved character attributes and turned into a tag, then the tag's language subtag alone
 * selects the data. Only "fr" has data of its own, so other tags, "und" included, get English. The
 * lookups read constant tables and keep no state between calls.
 */
#include "doc/language.h"

#include <algorithm>
#include <array>
#include <utility>

#include "doc/attrs/lang.h"
#include "doc/document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"

namespace brivane::doc {

namespace {

// The French forms of the texts the program writes into documents, in English order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 42> FRENCH{{
    // Cross-reference formats: names, then the formats themselves.
    {"Full Paragraph & Page Number", "Paragraphe entier et numéro de page"},
    {"Full Paragraph", "Paragraphe entier"},
    {"Paragraph Text & Page Number", "Texte de paragraphe et numéro de page"},
    {"Paragraph Text", "Texte de paragraphe"},
    {"Paragraph Number & Page Number", "Numéro de paragraphe et numéro de page"},
    {"Paragraph Number", "Numéro de paragraphe"},
    {"Text Anchor Name & Page Number", "Nom de l’ancre de texte et numéro de page"},
    {"Text Anchor Name", "Nom de l’ancre de texte"},
    {"Page Number", "Numéro de page"},
    {"Partial Paragraph & Page Number", "Paragraphe partiel et numéro de page"},
    {"Partial Paragraph", "Paragraphe partiel"},
    {"\"<fullPara />\" on page <pageNum />", "«\u00A0<fullPara />\u00A0», page <pageNum />"},
    {"\"<fullPara />\"", "«\u00A0<fullPara />\u00A0»"},
    {"\"<paraText />\" on page <pageNum />", "«\u00A0<paraText />\u00A0», page <pageNum />"},
    {"\"<paraText />\"", "«\u00A0<paraText />\u00A0»"},
    {"<paraNum /> on page <pageNum />", "<paraNum />, page <pageNum />"},
    {"\"<txtAnchrName />\" on page <pageNum />", "«\u00A0<txtAnchrName />\u00A0», page <pageNum />"},
    {"\"<txtAnchrName />\"", "«\u00A0<txtAnchrName />\u00A0»"},
    {"page <pageNum />", "page <pageNum />"},
    {"\"<partialPara delim=\":\" includeDelim=\"false\" />\" on page <pageNum />",
     "«\u00A0<partialPara delim=\":\" includeDelim=\"false\" />\u00A0», page <pageNum />"},
    {"\"<partialPara delim=\":\" includeDelim=\"false\" />\"",
     "«\u00A0<partialPara delim=\":\" includeDelim=\"false\" />\u00A0»"},
    // The endnote story's heading.
    {"Endnotes", "Notes de fin"},
    // Text variables: names, then date patterns.
    {"Chapter Number", "Numéro de chapitre"},
    {"Creation Date", "Date de création"},
    {"File Name", "Nom du fichier"},
    {"Last Page Number", "Numéro de la dernière page"},
    {"Modification Date", "Date de modification"},
    {"Output Date", "Date de sortie"},
    {"Running Header", "Titre courant"},
    {"MM/dd/yy", "dd/MM/yy"},
    {"MMMM d, yyyy h:mm aa", "d MMMM yyyy HH:mm"},
    {"MMMM d, yyyy", "d MMMM yyyy"},
    // The table of contents and the index: titles and the styles they make.
    {"Contents", "Table des matières"},
    {"TOC Title", "Titre de table des matières"},
    {"TOC Level {}", "Table des matières niveau {}"},
    {"Index", "Index"},
    {"Index Title", "Titre d’index"},
    {"Index Section Head", "Tête de section d’index"},
    {"Index Level {}", "Index niveau {}"},
    {"Symbols", "Symboles"},
    {"See ", "Voir "},
    {"See also ", "Voir aussi "},
}};

}  // namespace

// The initialisers are positional, so their order must follow the members of `DateWords`: months,
// short months, days from Sunday, short days, then the marks and format codes. It stands outside
// the unnamed namespaces because the header declares it extern and `NumberMarks` points to it by
// default.
const DateWords ENGLISH_DATES{
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    "AM",
    "PM",
    "m/d/yyyy",
    "m/d/yyyy h:mm",
    "dddd, mmmm d, yyyy",
    "h:mm:ss AM/PM",
};

namespace {

// French abbreviations are not the names' first three letters.
const DateWords FRENCH_DATES{
    {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre",
     "décembre"},
    {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.", "déc."},
    {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
    {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."},
    "AM",
    "PM",
    "dd/mm/yyyy",
    "dd/mm/yyyy hh:mm",
    "dddd d mmmm yyyy",
    "hh:mm:ss",
};

}  // namespace

// Returns a reference to one of two tables that last for the whole program, so callers may keep
// its address, as `number_marks` does.
const DateWords& date_words(std::string_view tag) {
    return language_subtag(tag) == "fr" ? FRENCH_DATES : ENGLISH_DATES;
}

std::string tag_of_language(std::string_view name) {
    const auto tag = language_tag(name);
    return tag ? std::string(*tag) : std::string("und");
}

std::string document_language(const Document& d) {
    // Language set in a story's own paragraphs or runs plays no part here; `story_language` takes
    // that into account.
    return d.styles->resolve_para_style(d.styles->defaultParagraph).chars.language;
}

std::string document_language_tag(const Document& d) { return tag_of_language(document_language(d)); }

std::string story_language(const Document& d, const Story& story) {
    // A story without paragraphs falls back to the default paragraph style, which also keeps
    // `front()` from being called on an empty list.
    const ResolvedPara para =
        story.paras.empty() ? d.styles->resolve_para_style(d.styles->defaultParagraph) : d.styles->resolve_para(story.paras.front());
    // The loop returns on its first pass, so only the first run counts. A story without runs drops
    // through to its paragraph's language.
    for (const RunSpan run : story.runs()) return d.styles->resolve_char(para.chars, *run.format).language;
    return para.chars.language;
}

std::string story_language_tag(const Document& d, const Story& story) { return tag_of_language(story_language(d, story)); }

// Unless a French form is found, the result is a view of the caller's own `english` and is valid
// only as long as that text.
std::string_view generated_text(std::string_view tag, std::string_view english) {
    if (language_subtag(tag) != "fr") return english;
    // The whole key must match, trailing spaces included: "See " gives "Voir ", while "See" has no
    // entry and comes back unchanged. Placeholders stay for the caller to fill: "TOC Level {}"
    // gives "Table des matières niveau {}".
    const auto found = std::ranges::find(FRENCH, english, &std::pair<std::string_view, std::string_view>::first);
    return found == FRENCH.end() ? english : found->second;
}

NumberMarks number_marks(std::string_view tag) {
    // With these marks 1234.5 is written 1 234,5, against 1,234.5 with the defaults returned
    // below.
    if (language_subtag(tag) == "fr") return {",", "\u202F", &date_words(tag)};
    return {};
}

}  // namespace brivane::doc
