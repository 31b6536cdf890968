#include "fonts/files.h"

#include "json/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>

namespace brivane::fonts::files {

std::shared_ptr<spdlog::logger> log() {
    // Looked up on each use (rare), so a logger registered under the name later is the one used.
    constexpr const char* name = "brivane_fonts::fontdb";
    if (auto lg = spdlog::get(name)) return lg;
    try {
        return spdlog::stderr_color_mt(name);
    } catch (const spdlog::spdlog_ex&) {  // registered meanwhile by another thread
        return spdlog::get(name);
    }
}

bool has_font_extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view ext = name.substr(dot + 1);
    if (ext.size() != 3) return false;
    char e[3];
    for (int i = 0; i < 3; ++i) {
        char c = ext[std::size_t(i)];
        e[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    std::string_view folded(e, 3);
    return folded == "ttf" || folded == "otf" || folded == "ttc" || folded == "otc";
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_limited(const std::filesystem::path& path,
                                                                        std::uint64_t limit) {
    const auto too_large = std::unexpected(std::make_error_code(std::errc::file_too_large));
    auto fail = [] { return std::unexpected(std::error_code(errno, std::generic_category())); };
    // Non-blocking, so that opening a FIFO never waits for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) return fail();
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    if (std::uint64_t(st.st_size) > limit) return too_large;
    const std::uint64_t cap = limit + 1;
    std::vector<std::uint8_t> out;
    out.resize(std::size_t(std::min<std::uint64_t>(std::uint64_t(st.st_size), cap)));
    std::size_t got = 0;
    while (true) {
        if (got == out.size()) {
            if (out.size() >= cap) break;
            // The end is expected here: a byte read past it says the file grew since its size was
            // read, and only then is the buffer grown (up to the cap), so that the usual read
            // neither copies nor clears the file's bytes twice.
            std::uint8_t probe = 0;
            ssize_t extra = ::read(fd, &probe, 1);
            if (extra < 0) {
                if (errno == EINTR) continue;
                return fail();
            }
            if (extra == 0) break;
            out.resize(std::size_t(std::min<std::uint64_t>(cap, out.size() + 65536)));
            out[got++] = probe;
            continue;
        }
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    if (got > limit) return too_large;
    out.resize(got);
    return out;
}

std::string display_name(const std::filesystem::path& path) {
    return json::utf8::repair(path.filename().empty() ? path.native() : path.filename().native());
}

void sort_unique(std::vector<std::filesystem::path>& paths) {
    std::ranges::sort(paths);
    auto dup = std::ranges::unique(paths);
    paths.erase(dup.begin(), dup.end());
}

}  // namespace brivane::fonts::files
