#pragma once
// The program's three public addresses, set when the program is built.

#include <string_view>

namespace brivane::engine::links {

struct Links {
    std::string_view website;  // the course web site the program was made for
    std::string_view appPage;  // the program's download page
    std::string_view github;   // the source repository
};

Links all();

}  // namespace brivane::engine::links
