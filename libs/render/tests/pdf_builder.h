#pragma once
// Small PDF files written object by object, so tests control object numbers and bytes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace pdf_builder {

using Buffer = std::vector<std::uint8_t>;

struct File {
    std::map<int, std::string> objects;  // number → body
    int root = 1;
    std::string trailer_extra;           // more trailer entries
    std::size_t pad_to = 0;              // pads with a comment so the file is this long
    bool final_newline = true;

    std::string text() const {
        std::string out;
        std::ptrdiff_t pad = 0;
        for (int attempt = 0; attempt < 4; ++attempt) {
            out = "%PDF-1.7\n";
            if (pad >= 2) out += "%" + std::string(std::size_t(pad - 2), 'x') + "\n";
            std::map<int, std::size_t> at;
            for (const auto& [n, body] : objects) {
                at[n] = out.size();
                out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
            }
            const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
            const std::size_t xref = out.size();
            out += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", size);
            for (int n = 1; n < size; ++n) {
                out += at.contains(n) ? fmt::format("{:010} 00000 n\r\n", at[n]) : "0000000000 00000 f\r\n";
            }
            out += fmt::format("trailer\n<</Size {}/Root {} 0 R{}>>\nstartxref\n{}\n%%EOF", size, root, trailer_extra, xref);
            if (final_newline) out += "\n";
            // Padding moves the cross-reference table, which may lengthen its offset: settle.
            if (pad_to == 0 || out.size() == pad_to) break;
            pad += std::ptrdiff_t(pad_to) - std::ptrdiff_t(out.size());
        }
        return out;
    }
    Buffer bytes() const {
        const std::string t = text();
        return Buffer(t.begin(), t.end());
    }
};

inline std::string stream(const std::string& content) {
    return fmt::format("<</Length {}>>\nstream\n{}\nendstream", content.size(), content);
}

// One page (object 3) under a Pages node (object 2) and a catalog (object 1), with a content
// stream (object 4) that fills the rectangle (x, y, w, h) in red.
inline File one_page(const std::string& page_entries, const std::string& red_rect = "0 0 10 10") {
    File f;
    f.objects[1] = "<</Type/Catalog/Pages 2 0 R>>";
    f.objects[2] = "<</Type/Pages/Kids[3 0 R]/Count 1>>";
    f.objects[3] = "<</Type/Page/Parent 2 0 R" + page_entries + "/Contents 4 0 R>>";
    f.objects[4] = stream("1 0 0 rg " + red_rect + " re f");
    return f;
}

// One page 20 × 10 pt: the left half red in optional-content layer "Images", the right half blue
// in layer "Text".
inline File two_layers() {
    File f;
    f.objects[1] = "<</Type/Catalog/Pages 3 0 R/OCProperties<</OCGs[5 0 R 7 0 R]/D<<>>>>>>";
    f.objects[3] = "<</Type/Pages/Kids[2 0 R]/Count 1>>";
    f.objects[2] =
        "<</Type/Page/Parent 3 0 R/MediaBox[0 0 20 10]/Contents 4 0 R"
        "/Resources<</Properties<</oi 7 0 R/ot 5 0 R>>>>>>";
    f.objects[4] =
        stream("/OC /oi BDC 1 0 0 rg 0 0 10 10 re f EMC /OC /ot BDC 0 0 1 rg 10 0 10 10 re f EMC");
    f.objects[5] = "<</Type/OCG/Name(Text)>>";
    f.objects[7] = "<</Type/OCG/Name(Images)>>";
    return f;
}

}  // namespace pdf_builder
