#pragma once
// A page as the window names it, resolved: a document page, or a page of a parent spread. Light,
// so that the interface's view can hold one without the session's header.

#include <cstdint>

namespace brivane::engine {

struct NamedPage {
    bool parent = false;       // a parent spread's page, not a document page
    std::uint64_t page = 0;    // the document page's position, or the page's in its parent spread
    std::uint64_t spread = 0;  // the parent spread's position among the parents (parents only)
    bool operator==(const NamedPage&) const = default;
};

}  // namespace brivane::engine
