#pragma once
// Test helpers: temporary files and the independent readers (qpdf, poppler's pdfinfo,
// Ghostscript) that check what the writer and the updates produce. A missing tool fails the
// test that needs it.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "pdf/bytes.h"

namespace brivane::pdf::test {

struct Run {
    int status = -1;
    std::string output;  // standard output and standard error
};

inline Run run(const std::string& command) {
    Run r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline std::string write_temp(std::string_view name, ByteView bytes) {
    const std::filesystem::path dir = BRIVANE_TEST_TMP;
    std::filesystem::create_directories(dir);
    const auto path = dir / std::string(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// `qpdf --check`: status 0 only without errors or warnings.
inline Run qpdf_check(std::string_view name, ByteView bytes) {
    return run("qpdf --check '" + write_temp(name, bytes) + "'");
}

// poppler's pdfinfo; "-meta" prints the XMP packet instead of the document information.
inline Run pdfinfo(std::string_view name, ByteView bytes, std::string_view options = "") {
    return run("TZ=UTC pdfinfo " + std::string(options) + " '" + write_temp(name, bytes) + "'");
}

inline Run ghostscript(std::string_view name, ByteView bytes) {
    return run("gs -q -dSAFER -dBATCH -dNOPAUSE -dPDFSTOPONERROR -sDEVICE=nullpage '" + write_temp(name, bytes) + "'");
}

}  // namespace brivane::pdf::test
