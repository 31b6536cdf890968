#pragma once
// What the export tests share: an element's written text, and the check that a part is
// well-formed XML by xmllint.

#include <cstdio>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "idml/export.h"

namespace export_helpers {

inline std::string written(const brivane::idml::xml::El& e) {
    std::string out;
    e.write(out, 0);
    return out;
}

// xmllint's complaint about the part, or empty when it is well-formed.
inline std::string lint(const std::string& part) {
    const std::string path = ::testing::TempDir() + "export_part_" + std::to_string(::getpid()) + ".xml";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(part.data(), 1, part.size(), f);
        std::fclose(f);
    } else {
        return "cannot write " + path;
    }
    FILE* p = ::popen(("xmllint --noout '" + path + "' 2>&1").c_str(), "r");
    if (!p) return "cannot run xmllint";
    std::string said;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
    const int status = ::pclose(p);
    return status == 0 ? std::string() : "xmllint: " + said;
}

}  // namespace export_helpers
