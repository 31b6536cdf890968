#pragma once
// Recovery packages made unwritable: each package a first save wrote in `dir` is replaced by a
// folder of the same name, so that saving its document again fails with the system's "Is a
// directory". The packages come back in the documents' order (their names carry the uid).

#include <algorithm>
#include <filesystem>
#include <vector>

namespace ui_test {

inline std::vector<std::filesystem::path> block_recovery_packages(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> packages;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".qdrl") packages.push_back(e.path());
    std::sort(packages.begin(), packages.end(), [](const fs::path& a, const fs::path& b) {
        return a.string().size() != b.string().size() ? a.string().size() < b.string().size() : a < b;
    });
    for (const fs::path& p : packages) {
        fs::remove(p);
        fs::create_directories(p / "in-the-way");
    }
    return packages;
}

}  // namespace ui_test
