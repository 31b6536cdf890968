#include "pkg/xml_events.h"

#include <expat.h>

#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

namespace brivane::pkg::xml {

namespace {

struct State {
    XML_Parser parser = nullptr;
    std::string_view bytes;  // the input as given: what an event's offset points into
    Handler* handler = nullptr;
    const Limits* limits = nullptr;
    NodeBudget* budget = nullptr;
    Mode mode = Mode::package;
    std::uint32_t depth = 0;
    std::uint64_t elements = 0;
    bool in_text = false;  // the last event was character data: more of it is the same node
    bool in_cdata = false;
    bool empty_open = false;  // the end event of an empty-element tag is due
    bool root_closed = false;
    std::optional<Warning> failure;  // a bound passed

    // What went wrong told where it happened, as one template: "XML error at {}: " before it,
    // or " at line {}, column {}" after it in loose mode.
    Warning fault(const Warning& why) const {
        if (mode == Mode::loose)
            return joined(why, warning(" at line {}, column {}", XML_GetCurrentLineNumber(parser),
                                       XML_GetCurrentColumnNumber(parser) + 1));
        return joined(warning("XML error at {}: ", XML_GetCurrentByteIndex(parser)), why);
    }
    void stop(const Warning& why) {
        if (!failure) failure = fault(why);
        XML_StopParser(parser, XML_FALSE);
    }
    // The input byte the current event starts at, when it has one.
    std::optional<char> event_byte(std::int64_t past = 0) const {
        const XML_Index at = XML_GetCurrentByteIndex(parser);
        if (at < 0 || std::uint64_t(at) + std::uint64_t(past) >= bytes.size()) return std::nullopt;
        return bytes[std::size_t(at + past)];
    }
    bool count_node() {
        if (budget->used >= limits->nodes) {
            stop(warning("more than {} XML nodes", limits->nodes));
            return false;
        }
        if (budget->bytes > budget->byte_limit) {
            stop(warning("more than {} MiB of XML in memory", budget->byte_limit >> 20));
            return false;
        }
        ++budget->used;
        return true;
    }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = *static_cast<State*>(data);
    s.in_text = false;
    if (s.depth >= s.limits->depth) return s.stop(warning("nesting deeper than {} levels", s.limits->depth));
    if (s.elements >= s.limits->elements) return s.stop(warning("more than {} XML elements", s.limits->elements));
    if (!s.count_node()) return;
    ++s.elements;
    ++s.depth;
    // The event covers the whole tag: an empty-element tag ends in "/>".
    const int count = XML_GetCurrentByteCount(s.parser);
    if (count >= 2 && s.event_byte(count - 2) == '/') {
        s.empty_open = true;
        s.handler->empty(name, Attributes(attributes));
    } else {
        s.handler->start(name, Attributes(attributes));
    }
}

void XMLCALL on_end(void* data, const XML_Char* name) {
    auto& s = *static_cast<State*>(data);
    s.in_text = false;
    if (s.empty_open) s.empty_open = false;
    else s.handler->end(name);
    if (--s.depth == 0) {
        s.root_closed = true;
        XML_StopParser(s.parser, XML_FALSE);
    }
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<State*>(data);
    if (!s.in_text && !s.count_node()) return;
    s.in_text = true;
    const std::string_view piece(text, static_cast<std::size_t>(length));
    // Outside CDATA an event that starts at "&" is a character reference or a predefined entity.
    if (!s.in_cdata && s.event_byte() == '&') s.handler->reference(piece);
    else s.handler->text(piece);
}

void XMLCALL on_cdata_start(void* data) {
    auto& s = *static_cast<State*>(data);
    s.in_cdata = true;
    s.handler->cdata();
}

void XMLCALL on_cdata_end(void* data) { static_cast<State*>(data)->in_cdata = false; }

// A reference to an entity that is dropped, inside an element.
void dropped_reference(State& s) {
    if (s.depth > 0) s.handler->reference({});
}

void XMLCALL on_instruction(void* data, const XML_Char* target, const XML_Char* content) {
    auto& s = *static_cast<State*>(data);
    s.in_text = false;
    if (!s.count_node()) return;
    s.handler->instruction(target, content);
}

// Whatever has no handler of its own: the declaration, comments, the DTD, and references to
// entities the DTD declares, which are dropped rather than expanded.
void XMLCALL on_default(void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<State*>(data);
    if (length > 0 && text[0] == '&' && !s.in_cdata) dropped_reference(s);
}

// A reference to an entity nothing declares (loose mode only): it vanishes.
void XMLCALL on_skipped(void* data, const XML_Char*, int is_parameter_entity) {
    if (!is_parameter_entity) dropped_reference(*static_cast<State*>(data));
}

// An external entity, or the external DTD loose mode announces: nothing is opened, and the
// reference vanishes.
int XMLCALL on_external(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    dropped_reference(*static_cast<State*>(XML_GetUserData(parser)));
    return XML_STATUS_OK;
}

// The declaration at the start of `bytes` with `standalone="yes"` written as `standalone="no" `
// (the same length, so offsets stay); none when there is nothing to rewrite.
std::optional<std::string> not_standalone(std::string_view bytes) {
    std::size_t at = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (bytes.substr(at, 5) != "<?xml") return std::nullopt;
    const std::size_t close = bytes.find("?>", at);
    if (close == std::string_view::npos) return std::nullopt;
    std::string decl(bytes.substr(0, close + 2));
    for (const char* yes : {"standalone=\"yes\"", "standalone='yes'"}) {
        const std::size_t found = decl.find(yes);
        if (found != std::string::npos) {
            decl.replace(found, 16, "standalone=\"no\" ");
            return decl;
        }
    }
    return std::nullopt;
}

struct Free {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

std::expected<Outcome, Warning> read(std::string_view bytes, Handler& handler, const Limits& limits, NodeBudget& budget,
                                     Mode mode) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, Free> parser(XML_ParserCreate("UTF-8"));
    if (!parser) return std::unexpected(Warning{"XML error at {}: out of memory", {"0"}});
    State s;
    s.parser = parser.get();
    s.bytes = bytes;
    s.handler = &handler;
    s.limits = &limits;
    s.budget = &budget;
    s.mode = mode;
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, on_start, on_end);
    XML_SetCharacterDataHandler(s.parser, on_text);
    XML_SetProcessingInstructionHandler(s.parser, on_instruction);
    XML_SetCdataSectionHandler(s.parser, on_cdata_start, on_cdata_end);
    XML_SetDefaultHandler(s.parser, on_default);
    XML_SetParamEntityParsing(s.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    std::optional<std::string> declaration;
    if (mode == Mode::loose) {
        XML_UseForeignDTD(s.parser, XML_TRUE);
        XML_SetExternalEntityRefHandler(s.parser, on_external);
        XML_SetSkippedEntityHandler(s.parser, on_skipped);
        declaration = not_standalone(bytes);
    }

    // Expat takes at most INT_MAX bytes a call. A rewritten declaration goes first, in place of
    // its bytes.
    constexpr std::size_t CHUNK = std::size_t{1} << 30;
    XML_Status status = XML_STATUS_OK;
    std::size_t at = 0;
    if (declaration) {
        at = declaration->size();
        status = XML_Parse(s.parser, declaration->data(), static_cast<int>(at), at == bytes.size());
    }
    while (status == XML_STATUS_OK && (at < bytes.size() || (at == 0 && !declaration))) {
        const std::size_t n = std::min(CHUNK, bytes.size() - at);
        const bool last = at + n == bytes.size();
        status = XML_Parse(s.parser, bytes.data() + at, static_cast<int>(n), last);
        at += n;
        if (last) break;
    }

    if (s.failure) return std::unexpected(std::move(*s.failure));
    if (s.root_closed) return Outcome{true};
    if (status == XML_STATUS_OK) return Outcome{false};
    const XML_Error code = XML_GetErrorCode(s.parser);
    // The input ended with no element, or inside one: the caller says which.
    if (code == XML_ERROR_NO_ELEMENTS) return Outcome{false};
    // Expat's description is one of a fixed set: a template of its own, which the interface
    // translates.
    return std::unexpected(s.fault(plain(XML_ErrorString(code))));
}

}  // namespace brivane::pkg::xml
