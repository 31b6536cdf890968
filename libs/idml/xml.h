#pragma once
// The XML element tree of IDML packages: what the reader parses every part into and what the
// writer builds every part as.
//
// Names are kept as written, prefix and colon included: there is no namespace processing.
// Attributes are an ordered list (setting a key the element has replaces its value in place, so
// later writers override earlier ones without reordering). A tree is a plain value: copying an
// element copies its subtree.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pkg/xml_events.h"

namespace brivane::idml::xml {

using Limits = pkg::xml::Limits;
using NodeBudget = pkg::xml::NodeBudget;

struct Node;

struct El {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Node> children;

    El();
    explicit El(std::string name_);

    // Appends the element at `depth` (tabs), ending with a line feed. Children that are all
    // elements go on lines of their own; text is written exactly where it stands. The characters
    // left out (see `escape_into`) are added to `left_out` when given.
    void write(std::string& out, unsigned depth, std::size_t* left_out = nullptr) const;

    // Sets `key` to the value: the first attribute with that key changes in place, or the pair is
    // appended. Numbers that are not integers go through `names::num` first.
    void set(std::string_view key, std::string_view value);
    void set(std::string_view key, const std::string& value) { set(key, std::string_view(value)); }
    void set(std::string_view key, const char* value) { set(key, std::string_view(value)); }
    void set(std::string_view key, std::size_t value);
    void set(std::string_view key, std::int32_t value);
    void set(std::string_view key, std::uint32_t value);
    void set(std::string_view key, double) = delete;
    void set(std::string_view key, float) = delete;
    // `set` for chained building.
    El attr(std::string_view key, std::int16_t value) &&;
    El attr(std::string_view key, std::uint64_t value) &&;
    // Appends a text child (always a new one, even empty).
    El text(std::string value) &&;

    // The value of the first attribute named exactly `key`.
    std::optional<std::string_view> get(std::string_view key) const;
    // The attribute, else the text of the element named `key` in the first Properties child.
    std::optional<std::string> prop(std::string_view key) const;
    // The first child element with the local name `key` of the first Properties child.
    const El* prop_el(std::string_view key) const;
    // `prop` trimmed of white space and read as a decimal number.
    std::optional<double> num(std::string_view key) const;
    // `prop` trimmed: exactly "true" or "false".
    std::optional<bool> boolean(std::string_view key) const;
    // The name after its last colon.
    std::string_view local() const;
    // Every text and CDATA of the subtree, in document order.
    std::string text_content() const;
    // The child elements, in order.
    std::vector<const El*> elements() const;
    // The child elements whose local name is `local`, whatever their prefix.
    std::vector<const El*> find_all(std::string_view local) const;

    bool operator==(const El&) const;
};

struct Node {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    // Written as a CDATA section; parsing never makes one.
    struct CData {
        std::string text;
        bool operator==(const CData&) const = default;
    };
    struct Pi {
        std::string target;
        std::string content;
        bool operator==(const Pi&) const = default;
    };

    std::variant<El, Text, CData, Pi> value;

    Node(El e) : value(std::move(e)) {}
    Node(Text t) : value(std::move(t)) {}
    Node(CData c) : value(std::move(c)) {}
    Node(Pi p) : value(std::move(p)) {}
    bool operator==(const Node&) const = default;
};

// Defined once `Node` is complete: the members' vector needs it.
inline El::El() = default;
inline El::El(std::string name_) : name(std::move(name_)) {}

inline bool El::operator==(const El& o) const {
    return name == o.name && attrs == o.attrs && children == o.children;
}

// Appends `text` escaped for element content or, with `attribute`, for an attribute value in
// double quotes. Control characters other than tab, line feed and carriage return, and U+FFFE
// and U+FFFF, are dropped: XML cannot hold them. Returns how many were dropped.
std::size_t escape_into(std::string& out, std::string_view text, bool attribute);

// The declaration line, `pi` unchanged on the next line, then the root; the characters left out
// added to `left_out` when given.
std::string document_with_pi(const El& root, std::string_view pi, std::size_t* left_out = nullptr);

// The root element of one XML document, or the message of what is wrong with it.
std::expected<El, std::string> parse(std::string_view bytes, const Limits& limits = {});
// The same, counting nodes against a budget shared with the other parts of a package.
std::expected<El, std::string> parse(std::string_view bytes, const Limits& limits, NodeBudget& budget);
// The same, what is wrong told as its template and values (the reader's offset and bounds as
// values), for a caller that tells it in another language.
std::expected<El, pkg::Warning> parse_told(std::string_view bytes, const Limits& limits, NodeBudget& budget);

// Builds the tree from reader events ("unbalanced end tag" for an end that closes nothing).
class TreeBuilder : public pkg::xml::Handler {
public:
    TreeBuilder();
    void start(std::string_view name, const pkg::xml::Attributes& attributes) override;
    void end(std::string_view name) override;
    void text(std::string_view text) override;
    void instruction(std::string_view target, std::string_view data) override;
    // The root, "unexpected end of document", "empty document", or the first fault.
    std::expected<El, std::string> finish();

private:
    std::vector<El> stack_;
    std::string failure_;
};

}  // namespace brivane::idml::xml
