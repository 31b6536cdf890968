#pragma once
// Page numbers and names of many pages of one document, its sections sorted once rather than
// for every page (what `Document::page_number` and `Document::page_name` give, page by page).

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::doc {

struct Document;
struct Section;

class PageNames {
public:
    // The document must outlive this and keep its sections as they are.
    explicit PageNames(const Document& d);
    std::uint32_t number(std::uint64_t index) const;
    std::string name(std::uint64_t index) const;
    // Appends the name of page `index` to `out`, without a string of its own.
    void append_name(std::uint64_t index, std::string& out) const;

private:
    // The pages from `from` up to (not including) `end` share a section: its number for
    // `from` and the section that names them. Pages are mostly asked for in order.
    struct Run {
        std::uint64_t from = 0, end = 0;
        std::uint32_t number = 0;
        const Section* section = nullptr;
    };
    const Run& run_of(std::uint64_t index) const;

    const Document& d_;
    std::vector<const Section*> by_start_;  // stably sorted by start: equal starts keep list order
    mutable Run run_;
};

}  // namespace brivane::doc
