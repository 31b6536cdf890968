#pragma once
// The program's third-party notices: every library and font it links or compiles in, with its
// version, licence and copyright line. The rows are those of NOTICES.md at the repository's root
// (compiled in at build time); the versions are those the build found, where it knows one. The
// About window's Licences tab draws them and `quendrel --licenses` prints them.

#include <span>
#include <string>
#include <string_view>

namespace brivane::ui::notices {

// One component as NOTICES.md lists it.
struct Notice {
    std::string_view component, kind, version, licence, copyright;
    // What the build links or compiles in for it: library names and file names, separated by
    // spaces; a "*" stands for any characters.
    std::string_view linked_as;
};

// A library the program's executables link, with the version pkg-config gave (may be empty).
struct LinkedLibrary {
    std::string_view name, version;
};

std::span<const Notice> list();
// What the build links and the files it compiles in, as the build found them.
std::span<const LinkedLibrary> linked_libraries();
std::span<const std::string_view> compiled_in_files();

// Whether `name` (a linked library or a compiled-in file) is one of the notice's.
bool covers(const Notice& notice, std::string_view name);
// The notice that covers `name`; none when no notice does.
const Notice* covering(std::string_view name);
// The version this copy was built with: the build's version of the first of the notice's
// libraries it knows one of, else the one NOTICES.md gives.
std::string_view version(const Notice& notice);

inline constexpr std::string_view INTRO =
    "Quendrel is built from these libraries and fonts, each under its own licence.";
inline constexpr std::string_view GPL_NOTE =
    "Quendrel's own code is under the MIT licence. Poppler, the GNU Scientific Library (loaded by lib2geom) and "
    "JBIG-KIT (loaded by LibTIFF) are under the GNU GPL: whoever passes on a built copy of the program must pass "
    "on the whole under the terms of the GPL version 3, offering the corresponding source code.";

// The list as `quendrel --licenses` prints it: a heading, one line per component, the GPL note.
std::string text(std::string_view program_version);

// ---- drawn (needs a frame)

// The list as a table (component, version, licence, copyright) in a scroll area filling
// what is left of the region.
void table_ui();

}  // namespace brivane::ui::notices
