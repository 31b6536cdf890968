#pragma once
// Small PDF files for the tests of the passes over finished bytes: files written by hand from
// object bodies (with a correct cross-reference table) and files from our writer.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/bytes.h"
#include "pdf/writer/document.h"

namespace brivane::pdf::test {

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string text_of(ByteView b) { return std::string(as_text(b)); }

// A file whose last section is a cross-reference stream: it has no "trailer" keyword.
inline constexpr std::string_view XREF_STREAM_FILE =
    "%PDF-1.5\n1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
    "9 0 obj\n<</Type/XRef/Size 10/Root 1 0 R/W[1 2 1]/Length 4>>stream\nxxxx\nendstream\nendobj\n"
    "startxref\n45\n%%EOF\n";

// One 20-byte cross-reference entry of an object in use.
inline std::string xref_entry(std::size_t offset) {
    char e[21];
    std::snprintf(e, sizeof e, "%010zu 00000 n\r\n", offset);
    return e;
}

// A classic file from object bodies (numbered from 1) with a correct table; `trailer_extra`
// goes after /Root in the trailer.
inline std::string hand_file(const std::vector<std::string>& bodies, std::string_view trailer_extra = "",
                             std::string_view header = "%PDF-1.7") {
    std::string f = std::string(header) + "\n";
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        at.push_back(f.size());
        f += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = f.size();
    f += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (std::size_t a : at) f += xref_entry(a);
    f += "trailer\n<</Size " + std::to_string(bodies.size() + 1) + "/Root 1 0 R" + std::string(trailer_extra) +
         ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return f;
}

// A stream object's body with its /Length.
inline std::string stream_body(std::string_view dict_entries, std::string_view data) {
    return "<<" + std::string(dict_entries) + "/Length " + std::to_string(data.size()) + ">>\nstream\n" +
           std::string(data) + "\nendstream";
}

// A file of `pages` pages of 200 × 100 points from our writer, titled "Chain".
inline Bytes written_file(int pages = 2, writer::Settings s = {}) {
    s.meta.title = "Chain";
    s.meta.date = writer::DateTime::from_unix(1797499800);
    writer::Document d(s);
    for (int i = 0; i < pages; ++i) {
        writer::Page p;
        p.width = 200;
        p.height = 100;
        p.trim = geom::Rect{0, 0, 200, 100};
        p.contents = d.add_stream(writer::Dict{}, "0 0 10 10 re f", true);
        d.add_page(p);
    }
    auto b = d.finish();
    return b ? *b : Bytes{};
}

}  // namespace brivane::pdf::test
