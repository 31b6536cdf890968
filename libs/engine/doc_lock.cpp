/*
 * Keeps an exclusive flock on a file beside each open document and tells who holds it. take() wins
 * the flock and then writes process number, host and user; holder() reads those lines back and
 * tries the same flock to tell a live owner from a leftover. Both find the file through key_of().
 * A map of weak pointers under one mutex lets the takers in a process share a Lock, whose
 * destructor removes the file.
 */
#include "engine/doc_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "json/utf8.h"

namespace brivane::engine::doc_lock {

namespace fs = std::filesystem;

namespace {

std::string this_host() {
    // The last byte stays zero whatever gethostname() writes, since a name cut to fit may come
    // without a terminator.
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return "localhost";
    return name.data();
}

std::string this_user() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
    if (const char* user = std::getenv("USER")) return user;
    return std::string();
}

// The locks this process holds, by lock file, so that two sessions of one process share one.
struct Taken {
    std::mutex mutex;
    std::map<fs::path, std::weak_ptr<Lock>> locks;
};

Taken& taken() {
    static Taken t;
    return t;
}

// The lock file's key: the same for every spelling of the same file.
fs::path key_of(const fs::path& file) {
    std::error_code ec;
    // Links are resolved too, so a document opened through a symbolic link is locked beside the
    // real file.
    fs::path canonical = fs::weakly_canonical(fs::absolute(file, ec), ec);
    return lock_path(ec ? file : canonical);
}

std::optional<Holder> read_holder(int fd) {
    std::string text;
    std::array<char, 512> buffer{};
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
    if (n > 0) text.assign(buffer.data(), static_cast<std::size_t>(n));
    Holder h;
    std::istringstream in(text);
    std::string pid;
    std::getline(in, pid);
    std::getline(in, h.host);
    std::getline(in, h.user);
    try {
        // stoll throws on text that is no number or is too large; both count as an unknown
        // process, 0.
        h.pid = pid.empty() ? 0 : std::stoll(pid);
    } catch (...) {
        h.pid = 0;
    }
    h.host = json::utf8::repair_subparts(h.host);
    h.user = json::utf8::repair_subparts(h.user);
    return h;
}

}  // namespace

fs::path lock_path(const fs::path& file) {
    return file.parent_path() / (".~lock." + file.filename().string() + "#");
}

std::optional<Holder> holder(const fs::path& file) {
    const fs::path path = key_of(file);
    {
        Taken& t = taken();
        std::lock_guard guard(t.mutex);
        // flock treats two separate opens in one process as rivals, so the process's own lock is
        // recognised from the map before the file is tried.
        if (auto it = t.locks.find(path); it != t.locks.end() && !it->second.expired()) return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<Holder> h = read_holder(fd);
    // A lock nobody holds was left by a copy that ended; one of another host cannot be tried, so
    // it counts as held. One of this process (a folder moved with its lock file) is its own.
    const bool same_host = h->host.empty() || h->host == this_host();
    // A flock won by this test is given up again by the close below.
    if (same_host && (h->pid == ::getpid() || ::flock(fd, LOCK_EX | LOCK_NB) == 0)) h.reset();
    ::close(fd);
    return h;
}

Said held_said(const fs::path& file, const Holder& h) {
    const std::string name = json::utf8::repair_subparts(file.filename().string());
    if (h.pid == 0 || h.host.empty()) return said("{} is open in another copy of the program", name);
    if (h.user.empty())
        return said("{} is open in another copy of the program (process {} on {})", name, std::to_string(h.pid), h.host);
    return said("{} is open in another copy of the program ({} on {}, process {})", name, h.user, h.host,
                std::to_string(h.pid));
}

Lock::~Lock() {
    std::error_code ec;
    // Removed while the flock is still held: after the close, another copy could already have
    // taken over the file being deleted.
    fs::remove(path_, ec);
    ::close(fd_);
}

std::shared_ptr<Lock> take(const fs::path& file) {
    const fs::path path = key_of(file);
    Taken& t = taken();
    std::lock_guard guard(t.mutex);
    if (auto it = t.locks.find(path); it != t.locks.end())
        if (auto held = it->second.lock()) return held;
    // There is no O_TRUNC, since the file may belong to a running copy whose lines must survive
    // until the flock is won. O_CLOEXEC keeps a launched program from holding the lock on.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    const std::string text = fmt::format("{}\n{}\n{}\n", ::getpid(), this_host(), this_user());
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        ::close(fd);
        std::error_code ec;
        fs::remove(path, ec);
        return nullptr;
    }
    auto lock = std::make_shared<Lock>(path, fd);
    // The weak pointer doesn't keep the lock alive; an expired entry stays until the next take of
    // that path replaces it.
    t.locks[path] = lock;
    return lock;
}

}  // namespace brivane::engine::doc_lock
