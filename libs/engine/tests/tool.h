#pragma once
// Running a command-line tool (qpdf, pdfinfo) from a test: its output, errors included, and
// whether it succeeded.

#include <cstdio>
#include <string>
#include <utility>

namespace brivane::engine::testing {

inline std::pair<std::string, bool> tool(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {"", false};
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    return {out, ::pclose(pipe) == 0};
}

}  // namespace brivane::engine::testing
