#include "pkg/xml_events.h"

#include <expat.h>

#include <limits>
#include <memory>

#include <fmt/format.h>

namespace brivane::pkg::xml {

namespace {

struct State {
    XML_Parser parser = nullptr;
    Handler* handler = nullptr;
    const Limits* limits = nullptr;
    NodeBudget* budget = nullptr;
    std::uint32_t depth = 0;
    bool in_text = false;  // the last event was character data: more of it is the same node
    bool root_closed = false;
    std::string failure;   // a bound passed

    void stop(std::string why) {
        if (failure.empty())
            failure = fmt::format("XML error at {}: {}", XML_GetCurrentByteIndex(parser), std::move(why));
        XML_StopParser(parser, XML_FALSE);
    }
    bool count_node() {
        if (budget->used >= limits->nodes) {
            stop(fmt::format("more than {} XML nodes", limits->nodes));
            return false;
        }
        ++budget->used;
        return true;
    }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = *static_cast<State*>(data);
    s.in_text = false;
    if (s.depth >= s.limits->depth) return s.stop(fmt::format("nesting deeper than {} levels", s.limits->depth));
    if (!s.count_node()) return;
    ++s.depth;
    s.handler->start(name, Attributes(attributes));
}

void XMLCALL on_end(void* data, const XML_Char* name) {
    auto& s = *static_cast<State*>(data);
    s.in_text = false;
    s.handler->end(name);
    if (--s.depth == 0) {
        s.root_closed = true;
        XML_StopParser(s.parser, XML_FALSE);
    }
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<State*>(data);
    if (!s.in_text && !s.count_node()) return;
    s.in_text = true;
    s.handler->text(std::string_view(text, static_cast<std::size_t>(length)));
}

void XMLCALL on_instruction(void* data, const XML_Char* target, const XML_Char* content) {
    auto& s = *static_cast<State*>(data);
    s.in_text = false;
    if (!s.count_node()) return;
    s.handler->instruction(target, content);
}

// Whatever has no handler of its own: the declaration, comments, the DTD, and references to
// entities the DTD declares, which are dropped rather than expanded.
void XMLCALL on_default(void*, const XML_Char*, int) {}

struct Free {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

std::expected<Outcome, std::string> read(std::string_view bytes, Handler& handler, const Limits& limits,
                                         NodeBudget& budget) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, Free> parser(XML_ParserCreate("UTF-8"));
    if (!parser) return std::unexpected(std::string("XML error at 0: out of memory"));
    State s;
    s.parser = parser.get();
    s.handler = &handler;
    s.limits = &limits;
    s.budget = &budget;
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, on_start, on_end);
    XML_SetCharacterDataHandler(s.parser, on_text);
    XML_SetProcessingInstructionHandler(s.parser, on_instruction);
    XML_SetDefaultHandler(s.parser, on_default);

    // Expat takes at most INT_MAX bytes a call.
    constexpr std::size_t CHUNK = std::size_t{1} << 30;
    std::size_t at = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        const std::size_t n = std::min(CHUNK, bytes.size() - at);
        const bool last = at + n == bytes.size();
        status = XML_Parse(s.parser, bytes.data() + at, static_cast<int>(n), last);
        at += n;
        if (status != XML_STATUS_OK || last) break;
    } while (true);

    if (!s.failure.empty()) return std::unexpected(std::move(s.failure));
    if (s.root_closed) return Outcome{true};
    if (status == XML_STATUS_OK) return Outcome{false};
    const XML_Error code = XML_GetErrorCode(s.parser);
    // The input ended with no element, or inside one: the caller says which.
    if (code == XML_ERROR_NO_ELEMENTS) return Outcome{false};
    return std::unexpected(
        fmt::format("XML error at {}: {}", XML_GetCurrentByteIndex(s.parser), XML_ErrorString(code)));
}

}  // namespace brivane::pkg::xml
