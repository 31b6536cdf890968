/*
 * Looks up functions in shared libraries, keeping one handle per library name in a map that a
 * single lock guards.
 */
#include "json/opened.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace brivane::json::opened {

void* address(const char* soname, const char* name) {
    static std::mutex lock;
    static std::map<std::string, void*, std::less<>> libraries;  // a null handle: could not be opened
    const std::lock_guard guard(lock);
    auto [it, added] = libraries.try_emplace(soname, nullptr);
    if (added) {
        // RTLD_NOW makes unresolved functions fail here, not at a later call. A failure stays
        // cached as null, so it is not retried.
        it->second = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!it->second) std::fprintf(stderr, "cannot open %s: %s\n", soname, ::dlerror());
    }
    if (!it->second) return nullptr;
    void* found = ::dlsym(it->second, name);
    if (!found) std::fprintf(stderr, "%s has no %s\n", soname, name);
    return found;
}

}  // namespace brivane::json::opened
