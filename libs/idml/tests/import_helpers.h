#pragma once
// What the import tests share: element lists written as small XML texts.

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "idml/import.h"

namespace import_helpers {

// The child elements of `<r>` + text + `</r>`, as the package reader hands them over.
inline std::vector<brivane::idml::xml::El> elements(std::string_view text) {
    std::string doc = "<r>";
    doc += text;
    doc += "</r>";
    auto root = brivane::idml::xml::parse(doc);
    EXPECT_TRUE(root) << text << ": " << (root ? "" : root.error());
    std::vector<brivane::idml::xml::El> out;
    if (!root) return out;
    for (const auto& n : root->children)
        if (const auto* e = std::get_if<brivane::idml::xml::El>(&n.value)) out.push_back(*e);
    return out;
}

inline brivane::idml::xml::El element(std::string_view text) {
    auto list = elements(text);
    EXPECT_EQ(list.size(), 1u) << text;
    return list.empty() ? brivane::idml::xml::El() : list.front();
}

inline brivane::idml::import_::Importer importer() { return brivane::idml::import_::Importer::new_({}); }

}  // namespace import_helpers
