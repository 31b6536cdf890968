#pragma once
// A document file open in a running copy of the program is marked by a lock file beside it,
// ".~lock.{file name}#", which holds the process number, the host and the user of the copy that
// opened it, and which that copy keeps flock'd while the document is open. Another copy finds the
// lock held and says so before it opens the file; a lock file left by a copy that ended without
// closing (a crash) is held by nobody and is taken over. A folder where no lock file can be made
// (read-only media) opens its documents without one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/error.h"

namespace brivane::engine::doc_lock {

// Who holds a document open.
struct Holder {
    std::int64_t pid = 0;  // 0: not known (the lock file was still being written)
    std::string host;
    std::string user;
};

// The lock file of `file`.
std::filesystem::path lock_path(const std::filesystem::path& file);

// The copy of the program that holds `file` open, when it is another running process (this one's
// own locks never count); none when nobody does, or only a stale lock file is left.
std::optional<Holder> holder(const std::filesystem::path& file);

// "{file} is open in another copy of the program (…)", naming the holder as far as it is known.
Said held_said(const std::filesystem::path& file, const Holder& holder);

// This process's lock on one document file; the lock file goes when the last holder drops it.
class Lock {
public:
    Lock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_;
};

// Takes the lock of `file` for this process (one lock a file, shared by every taker); null when
// another process holds it or the lock file cannot be made.
std::shared_ptr<Lock> take(const std::filesystem::path& file);

}  // namespace brivane::engine::doc_lock
