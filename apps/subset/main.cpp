// brivane-subset: the PDF writer's font subsetter in a process of its own. The subsetter reads
// font files that may be hostile and has crashed on some; here a crash, a loop or a runaway
// allocation ends this process only, within the CPU-time and address-space budgets given as
// "--cpu SECONDS --memory BYTES" (0: none). The request comes on standard input, the answer goes
// to standard output (see `subset_request`). It ends with the program that started it.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/sanitizers.h"
#include "pdf/writer/subset_core.h"

namespace {

// The largest request read: a font the writer embeds is far smaller.
constexpr std::size_t REQUEST_LIMIT = std::size_t(1) << 30;

bool read_all(std::string& out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (out.size() + std::size_t(n) > REQUEST_LIMIT) return false;
        out.append(buffer, std::size_t(n));
    }
}

bool write_all(std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(1, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    template <class T>
    bool get(T& value) {
        if (in_.size() < sizeof(T)) return false;
        std::memcpy(&value, in_.data(), sizeof(T));
        in_.remove_prefix(sizeof(T));
        return true;
    }
    std::string_view rest() const { return in_; }
    bool skip(std::string_view magic) {
        if (!in_.starts_with(magic)) return false;
        in_.remove_prefix(magic.size());
        return true;
    }

private:
    std::string_view in_;
};

int answer(char status, std::string_view body) {
    const bool ok = write_all(std::string_view(&status, 1)) && write_all(body);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 1;  // the program is gone already
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        const unsigned long long value = std::strtoull(argv[i + 1], nullptr, 10);
        if (key == "--cpu" && value > 0) {
            rlimit cpu{rlim_t(value), rlim_t(value + 1)};
            (void)::setrlimit(RLIMIT_CPU, &cpu);
        }
#if !defined(BRIVANE_ADDRESS_SANITIZER)
        // (The address sanitizer reserves address space far beyond any budget: no limit there.)
        if (key == "--memory" && value > 0) {
            rlimit as{rlim_t(value), rlim_t(value)};
            (void)::setrlimit(RLIMIT_AS, &as);
        }
#endif
    }

    std::string request;
    if (!read_all(request)) return answer('n', "the font could not be read");
    Reader in(request);
    std::uint32_t index = 0, axes = 0, count = 0;
    std::uint64_t size = 0;
    if (!in.skip("BSUB1") || !in.get(index) || !in.get(axes) || axes > 1024)
        return answer('n', "the request could not be read");
    std::vector<std::pair<std::uint32_t, float>> variations(axes);
    for (auto& [tag, value] : variations)
        if (!in.get(tag) || !in.get(value)) return answer('n', "the request could not be read");
    if (!in.get(count) || count > 65536 * 4) return answer('n', "the request could not be read");
    std::vector<std::uint32_t> glyphs(count);
    for (auto& g : glyphs)
        if (!in.get(g)) return answer('n', "the request could not be read");
    if (!in.get(size) || size != in.rest().size()) return answer('n', "the request could not be read");
    const auto bytes = in.rest();
    const auto made = brivane::pdf::writer::subset_font(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), index, variations, glyphs);
    return made ? answer('y', *made) : answer('n', made.error());
}
