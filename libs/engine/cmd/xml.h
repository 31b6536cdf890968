#pragma once
// The XML family: tags on page items and on text, the paragraph-style-to-tag map, the tagged
// items in reading order, XML export and import of the tagged content, and the DTD that the
// exported structure is validated against (engine/dtd.h reads and checks it).
//
// XML read here is outside input: it goes through the shared Expat adapter in its loose mode
// (no entity or DTD is ever fetched, undeclared entities vanish, nesting and element counts are
// bounded), and a file is read only when it is a regular file of at most 64 MiB.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "doc/story.h"
#include "engine/cmd/edit.h"
#include "engine/error.h"
#include "json/value.h"
#include "pkg/xml_events.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::xml {

// The largest file `text_or_path` reads.
inline constexpr std::uint64_t MAX_SOURCE_BYTES = std::uint64_t{64} << 20;

// Whether a text may name a tag: a letter or "_" first, then letters, digits (Nd, Nl, No),
// "-", "." and "_"; no ":".
bool valid_name(std::string_view name);

// The tagged items of the document spreads in reading order: by page, then tenths of a point of
// the top edge, then of the left edge; equal keys keep walk order (a group before its members).
std::vector<doc::ItemId> tagged(const doc::Document& document);

// The text without its mark characters, forced line breaks as line feeds: the one filter that
// copying text uses too.
using edit::plain;

// & < > and the double quote escaped; apostrophes kept; what XML 1.0 cannot carry (C0 controls
// but tab, line feed and carriage return; U+FFFE, U+FFFF) left out, counted in `dropped`.
std::string esc(std::string_view text, std::size_t& dropped);

// The XML content of the story text between the byte offsets, inline elements for tagged runs;
// characters left out are counted in `dropped`.
std::string para_xml(const doc::Story& story, std::size_t start, std::size_t end, std::size_t& dropped);

// The document's tagged content as one XML text.
// `left_out`, when given, receives how many characters XML cannot carry were left out.
std::string export_xml(const doc::Document& document, std::size_t* left_out = nullptr);

// Params "text" when a string; else the file at "path" (a document error "{path}: {reason}" when
// it cannot be read, is no regular file, is larger than 64 MiB or is not UTF-8); else the
// invalid-parameters error of `id`, "`path` or `text` required".
EngineResult<std::string> text_or_path(const json::Value& params, std::string_view id);

// One element under the root of an imported text, with the elements under it.
struct Element {
    std::string name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> children;
    bool operator==(const Element&) const = default;
};

// The elements directly under the root of an XML text, or the reader's description of a fault.
std::expected<std::vector<Element>, Said> read_elements(std::string_view xml, const pkg::xml::Limits& limits);

// The handler of `file.importXml`.
EngineResult<json::Value> import_xml(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::xml
