#pragma once
// The XML event reader every package reader shares: Expat over bytes in memory, set up for
// hostile input.
//
// The input is read as UTF-8 whatever its declaration says (a byte-order mark is skipped). No
// external entity or DTD is ever loaded: there is no external-entity handler and parameter
// entities are never parsed; Expat's guard against entity amplification stays on. References to
// entities declared in the document's own DTD are dropped from text, not expanded. Line breaks
// reach the handler as one line feed. Reading stops when the root element closes: what follows
// is never looked at. Nesting depth and the number of nodes are bounded by `Limits`, the node
// count by a budget that the parts of one package may share.
//
// Faults are reported as "XML error at {}: {}": the byte offset where reading stopped and
// Expat's description (or ours for a bound passed), as a template and its values: the offset and
// the bound are values, the description part of the template.
//
// `Mode::loose` reads documents that people write by hand rather than package parts: a
// reference to an entity that nothing declares is no fault but vanishes (Expat is told the
// document has an external DTD that is never opened, and an external entity opens nothing),
// `standalone="yes"` in the declaration is read as "no" so that this holds there too, and
// faults are reported as Expat's description (or ours) followed by " at line {}, column {}".

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pkg/warning.h"

namespace brivane::pkg::xml {

// The local part of an element or attribute name as every reader takes it: a name without a
// colon is its own; "prefix:local" gives what follows the first colon, when the prefix is not
// empty and the rest is a local name of its own (not empty, no further colon); any other name
// (":a", "a:", "a:b:c") is no qualified name at all and gives none.
inline std::optional<std::string_view> local_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return name;
    const std::string_view rest = name.substr(colon + 1);
    if (colon == 0 || rest.empty() || rest.find(':') != std::string_view::npos) return std::nullopt;
    return rest;
}

struct Limits {
    std::uint32_t depth = 256;          // open elements at once
    std::uint64_t nodes = 8'000'000;    // elements, texts and processing instructions
    std::uint64_t elements = UINT64_MAX;  // elements alone, in one reading
};

enum class Mode { package, loose };

// What an XML writer says of the characters it left out: "N characters that XML cannot carry
// (control characters, U+FFFE, U+FFFF) were left out".
inline constexpr std::string_view LEFT_OUT_WARNING =
    "{} characters that XML cannot carry (control characters, U+FFFE, U+FFFF) were left out";
inline std::string left_out_warning(std::size_t count) {
    return std::to_string(count) + std::string(LEFT_OUT_WARNING.substr(2));
}

// Nodes counted so far, against `Limits::nodes`; pass one budget to every part of a package.
// `bytes` is the memory the caller holds for what it has read (a tree built from the events, the
// text being read), added by its handler as it builds: reading stops before the next node once
// it passes `byte_limit`, so that a small package cannot grow a tree much larger than the limit.
struct NodeBudget {
    std::uint64_t used = 0;
    std::uint64_t bytes = 0;
    std::uint64_t byte_limit = UINT64_MAX;
};

// The attributes of a start tag, in document order: keys as written, values unescaped.
class Attributes {
public:
    explicit Attributes(const char* const* pairs) : pairs_(pairs) {}
    template <class F>
    void each(F&& f) const {
        for (const char* const* p = pairs_; *p; p += 2) f(std::string_view(p[0]), std::string_view(p[1]));
    }

private:
    const char* const* pairs_;
};

class Handler {
public:
    virtual ~Handler() = default;
    virtual void start(std::string_view name, const Attributes& attributes) = 0;
    virtual void end(std::string_view name) = 0;
    // Character data (CDATA sections included, references decoded), in pieces.
    virtual void text(std::string_view text) = 0;
    // A processing instruction: its target and the text after it (leading white space skipped).
    virtual void instruction(std::string_view target, std::string_view data) = 0;
    // An empty-element tag, `<a/>`; unless overridden, a start and an end.
    virtual void empty(std::string_view name, const Attributes& attributes) {
        start(name, attributes);
        end(name);
    }
    // A character or entity reference inside an element: the character it stands for, or
    // nothing for an entity that is dropped; unless overridden, text (when there is any).
    virtual void reference(std::string_view text) {
        if (!text.empty()) this->text(text);
    }
    // The start of a CDATA section, told also when the section is empty; its content follows
    // as text.
    virtual void cdata() {}
};

struct Outcome {
    bool root_closed = false;  // false when the input ended before a root element closed
};

// Reads `bytes` to the handler; a fault as its template and values (`text()` the message). An
// input without a complete root element is no fault here (`root_closed` says so): the caller
// names it.
std::expected<Outcome, Warning> read(std::string_view bytes, Handler& handler, const Limits& limits, NodeBudget& budget,
                                     Mode mode = Mode::package);

}  // namespace brivane::pkg::xml
