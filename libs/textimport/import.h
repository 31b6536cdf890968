#pragma once
// The entry of the text importer: picks the reader for a placed text file by its name and
// content, and turns plain text into a story. Everything here is a pure function of its
// arguments; the caller merges the styles and places the story.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/language.h"
#include "doc/story.h"
#include "pkg/warning.h"

namespace brivane::textimport {

using pkg::any_begins;
using pkg::warning;
using pkg::Warning;

// One paragraph or character style read from a file.
struct ImportedStyle {
    std::string name;
    std::optional<std::string> based_on;
    doc::ParaAttrs para;
    doc::CharAttrs chars;
};

// The result of one import: a free-standing story (identifier 0) with the styles it uses and
// messages for the user about what was left out: each as its text and, at the same place in
// `reasons`, as its template and values.
struct Imported {
    doc::Story story;
    std::vector<ImportedStyle> para_styles;
    std::vector<ImportedStyle> char_styles;
    std::vector<std::string> warnings;
    std::vector<Warning> reasons;

    // Lists a warning: its text in `warnings`, itself in `reasons`.
    void warn(Warning w);
    void warn(std::vector<Warning> list);
};

// The error of every reader: a refused kind of file, or a known kind that cannot be read.
struct ImportError {
    enum class Kind { Unsupported, Read };
    Kind kind;
    std::string text;
    // `text` as its template and values, for a caller that shows it in another language; an
    // error made from a plain text has that text as its template and no values.
    Warning said;

    static ImportError unsupported(std::string t) {
        Warning w{t, {}};
        return {Kind::Unsupported, std::move(t), std::move(w)};
    }
    static ImportError read(std::string t) {
        Warning w{t, {}};
        return {Kind::Read, std::move(t), std::move(w)};
    }
    static ImportError read(Warning w) {
        std::string t = w.text();
        return {Kind::Read, std::move(t), std::move(w)};
    }

    // "unsupported text file: {}" or "can't read the file: {}".
    std::string message() const;
    // The message as its template and values: its text is `message()`.
    Warning reason() const;
    // Equal when they say the same: the template kept beside the text does not count.
    bool operator==(const ImportError& o) const { return kind == o.kind && text == o.text; }
};

// Reads a text file: `name` is its name or path (only the ending counts), `bytes` the whole file.
// Plain text is UTF-16 after a byte-order mark FF FE or FE FF, else UTF-8 whose ill-formed bytes
// become U+FFFD, with the warning "{n} bytes were not UTF-8 and became U+FFFD". A spreadsheet's
// numbers are written with `marks`, those of the language of the document they go into.
std::expected<Imported, ImportError> import(std::string_view name, std::string_view bytes,
                                            const doc::NumberMarks& marks = {});

// Whether a file of this name goes to the text importer (.txt, .text, .md, .docx, .rtf, .xlsx,
// in any ASCII case).
bool is_text_file(std::string_view name);

// Plain text (valid UTF-8) to a story: leading byte-order marks dropped, CR LF and CR made line
// feeds, one default paragraph per line. The story's private mark characters cannot come from
// a text file, so they become U+FFFD.
Imported plain(std::string_view text);

// The readers of the other kinds (docx.h, xlsx.h; RTF in rtf.h, tagged text in tagged.h).
namespace docx {
std::expected<Imported, ImportError> import(std::string_view bytes);
}
namespace xlsx {
std::expected<Imported, ImportError> import(std::string_view bytes, const doc::NumberMarks& marks);
}

}  // namespace brivane::textimport
