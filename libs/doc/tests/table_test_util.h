#pragma once
// Small tables for the grid, edit and check tests: built from a picture of their texts and
// described back as text.

#include <string>
#include <vector>

#include "doc/table.h"

namespace brivane::doc::testing {

// A table of body rows whose cells hold the given texts (each row as long as the first),
// 10 points high and 40 points wide.
inline Table grid(std::vector<std::vector<std::string>> texts, uint64_t id = 1) {
    Table t = Table::new_(id, texts.size(), texts.empty() ? 1 : texts[0].size(), 0, 0, 40.0 * (texts.empty() ? 1 : texts[0].size()));
    for (Row& r : t.rows) r.height = 10.0;
    for (size_t r = 0; r < texts.size(); ++r)
        for (size_t c = 0; c < texts[r].size(); ++c) t.cells[r * t.columns.size() + c] = Cell::with_text(texts[r][c], ParaFormat{});
    return t;
}

// An empty R × C table.
inline Table blank(size_t rows, size_t cols, uint64_t id = 1) {
    return grid(std::vector<std::vector<std::string>>(rows, std::vector<std::string>(cols)), id);
}

inline void span(Table& t, size_t r, size_t c, uint32_t rs, uint32_t cs) {
    Cell& cell = t.cells[r * t.columns.size() + c];
    cell.rowSpan = rs;
    cell.colSpan = cs;
}

// The regions as "r,c:rsxcs" separated by spaces.
inline std::string regions_of(const Table& t) {
    std::string out;
    for (const Region& g : t.regions())
        out += (out.empty() ? "" : " ") + std::to_string(g.row) + "," + std::to_string(g.col) + ":" +
               std::to_string(g.rowSpan) + "x" + std::to_string(g.colSpan);
    return out;
}

// The cells' texts, rows separated by "/" and columns by "|".
inline std::string texts_of(const Table& t) {
    std::string out;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        if (r > 0) out += "/";
        for (size_t c = 0; c < t.columns.size(); ++c) {
            if (c > 0) out += "|";
            out += t.cells[r * t.columns.size() + c].text->text;
        }
    }
    return out;
}

// Row kinds as letters: h, b, f.
inline std::string kinds_of(const Table& t) {
    std::string out;
    for (const Row& r : t.rows) out += r.kind == RowKind::Header ? 'h' : r.kind == RowKind::Body ? 'b' : 'f';
    return out;
}

inline Table with_kinds(Table t, std::string kinds) {
    for (size_t i = 0; i < kinds.size() && i < t.rows.size(); ++i)
        t.rows[i].kind = kinds[i] == 'h' ? RowKind::Header : kinds[i] == 'b' ? RowKind::Body : RowKind::Footer;
    return t;
}

}  // namespace brivane::doc::testing
