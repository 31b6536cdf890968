#pragma once
// What the export tests share: an element's written text, the check that a part is
// well-formed XML by xmllint, grouped styles, and a command run on a written package.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "doc/styles/styles.h"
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

// Three paragraph styles based on "[Basic Paragraph]", two of them in the group "Heads".
inline void add_grouped_paragraph_styles(brivane::doc::Styles& styles) {
    for (const char* name : {"Heads/H1", "Heads/H2", "Body"}) {
        brivane::doc::ParagraphStyle s;
        s.name = name;
        s.basedOn = "[Basic Paragraph]";
        s.para.spaceBefore = 4;
        styles.paragraph.push_back(s);
    }
}

// What a command says about the archive written to a file; its exit status in `status`.
inline std::string run_on(const std::vector<std::uint8_t>& bytes, const std::string& command, int& status) {
    const std::string path = ::testing::TempDir() + "export_package_" + std::to_string(::getpid()) + ".idml";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string said;
    if (FILE* p = ::popen((command + " '" + path + "' 2>&1").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
        status = ::pclose(p);
    } else {
        status = -1;
    }
    std::remove(path.c_str());
    return said;
}

}  // namespace export_helpers
