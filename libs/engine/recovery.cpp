/*
 * Keeps copies of unsaved documents in a folder and brings back those whose process has gone.
 * Saving first takes this process's lock in the folder, then writes a package and a description
 * for each changed document and removes the pair of each unchanged one. Listing and reopening
 * share one walk, which groups packages by session prefix and tests each session's lock to tell a
 * running owner from an ended one. Reopening renames the pairs to this process's prefix, so they
 * then belong to it like its own saves. The prefix and the locks held live in one process-wide
 * object.
 */
#include "engine/recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/file.h"
#include "engine/doc_lock.h"
#include "engine/prefixed.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "format/package.h"
#include "json/parse.h"
#include "json/utf8.h"
#include "json/write.h"

namespace brivane::engine::recovery {

namespace fs = std::filesystem;
namespace utf8 = json::utf8;

namespace {

// This process's session prefix and the locks it holds, one per folder, for its lifetime.
struct Sessions {
    // Guards `locks`. The prefix is set once in the constructor and is read without the mutex.
    std::mutex mutex;
    std::string prefix;
    // The open descriptors of the lock files. An flock lasts as long as its descriptor stays open,
    // so an entry leaves the map only when `release` closes it.
    std::map<fs::path, int> locks;

    Sessions() {
        std::random_device rd;
        // Two random draws fill the high and low halves. Mixing in the process id keeps two
        // running processes apart even if the device gave both the same numbers.
        std::uint64_t n = (std::uint64_t{rd()} << 32) ^ rd() ^ static_cast<std::uint64_t>(::getpid());
        // Padded to 16 hex digits, so 0x1f becomes "000000000000001f". It holds no "-", which
        // separates the prefix from the uid in file names.
        prefix = fmt::format("{:016x}", n);
    }
};

Sessions& sessions() {
    static Sessions s;
    return s;
}

Said error_text(const fs::path& p, const std::error_code& ec) { return file_failure(p.string(), ec); }

// `text` with its template and values made valid UTF-8, as replies need them.
Said repaired(Said text) {
    text.key = utf8::repair_subparts(text.key);
    for (std::string& a : text.args) a = utf8::repair_subparts(a);
    return text;
}

// Makes the folder (private) when missing and takes this session's lock in it.
EngineResult<void> claim(const fs::path& folder) {
    Sessions& s = sessions();
    std::lock_guard lock(s.mutex);
    // The path as spelled is the key. A repeated call has to stop here: opening the lock file
    // again would give a second descriptor, and its flock would clash with the one already held.
    if (s.locks.contains(folder)) return {};
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return std::unexpected(EngineError::doc(error_text(folder, ec)));
        // Applied just to a folder made here; one that already exists keeps its mode. A failure to
        // change the mode is not reported.
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    const fs::path file = folder / (s.prefix + ".lock");
    // Close-on-exec matters for the lock: a program started from this process would otherwise
    // inherit the descriptor and keep the session looking alive after this process had ended.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(EngineError::doc(error_text(file, std::error_code(errno, std::generic_category()))));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::unexpected(EngineError::doc(said("{}: held by another process", file.string())));
    }
    s.locks.emplace(folder, fd);
    // The temporaries a process killed while writing here left behind; their names are of
    // sessions that have ended, so no save of ours would come across them.
    format::remove_stale_temporaries(folder);
    return {};
}

std::string base_name(std::string_view session, std::uint64_t uid) { return fmt::format("{}-{}", session, uid); }

std::string own_prefix() { return sessions().prefix; }

// The locks of ended sessions taken while their documents are looked at, released at the end.
struct Held {
    // Also the memory of what was found: `open` walks it afterwards to see which ended sessions
    // have no files left.
    std::map<std::string, int> fds;  // -1: the session has no lock file
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        for (const auto& [session, fd] : fds)
            if (fd >= 0) ::close(fd);
    }
    // Whether the session has ended: nobody holds its lock, or it has none.
    bool ended(const fs::path& folder, const std::string& session) {
        // A session with several documents is tested once. A second test would meet the lock taken
        // by the first and wrongly find the session running.
        if (fds.contains(session)) return true;
        // Needed because `list` does not claim the folder: this process may have no lock file
        // there, which would otherwise read as ended.
        if (session == own_prefix()) return false;
        const fs::path file = folder / (session + ".lock");
        // Opened without O_CREAT, since a missing lock file is itself an answer.
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            // Failures other than a missing file, such as a denied permission, count as still
            // running, so that session's documents are left alone.
            if (errno != ENOENT) return false;
            fds.emplace(session, -1);
            return true;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        // The lock is kept, not just tested, so that another instance looking at the same time
        // finds the session held and leaves its documents to this one.
        fds.emplace(session, fd);
        return true;
    }
};

struct Found {
    std::string session;
    std::uint64_t uid = 0;
    fs::path package;
    fs::path description;
    json::Value info;
};

// The documents in `folder` whose session has ended, in name order.
std::vector<Found> ended_documents(const fs::path& folder, Held& held) {
    std::vector<Found> out;
    std::error_code ec;
    // Sorted by the text of the name, so within one session uid 10 comes before uid 2.
    std::map<std::string, Found> by_name;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(".qdrl") || !it->is_regular_file(ec)) continue;
        const std::string stem = name.substr(0, name.size() - 5);
        // The uid follows the last "-". A name with no dash, or with nothing before it, is not a
        // recovery package and is passed over.
        const auto dash = stem.rfind('-');
        if (dash == std::string::npos || dash == 0) continue;
        std::uint64_t uid = 0;
        const std::string digits = stem.substr(dash + 1);
        // At most 19 digits, because the largest such number, 9999999999999999999, still fits 64
        // bits (the limit is 18446744073709551615). `stoull` below therefore cannot throw.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 19)
            continue;
        uid = std::stoull(digits);
        // The description's path is derived from the package's name, not looked for. `info` stays
        // an empty object when that file is missing, unreadable or not a JSON object, and the
        // document is still returned.
        Found f{stem.substr(0, dash), uid, it->path(), folder / (stem + ".json"), json::Value::object()};
        by_name.emplace(stem, std::move(f));
    }
    for (auto& [stem, f] : by_name) {
        if (!held.ended(folder, f.session)) continue;
        if (auto text = format::read_file(f.description))
            if (auto v = json::parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
                v && v->is_object())
                f.info = std::move(*v);
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

std::optional<fs::path> default_dir() {
    // A variable that is set but empty counts as unset. With just HOME=/home/u, the folder lies
    // under /home/u/.local/state.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return fs::path(state) / "Brivane" / "Recovery";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "state" / "Brivane" / "Recovery";
    return std::nullopt;
}

namespace {

// Writes one document's two recovery files.
EngineResult<void> save_one(const DocState& state, const fs::path& folder, const std::string& base) {
    // Built in memory first, so a document that cannot be serialised leaves its earlier recovery
    // files as they were.
    auto bytes = format::save(*state.doc);
    if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
    // The package goes before the description: if the second write fails, the package alone can
    // still be reopened, merely without its path and old title.
    if (auto written = format::write_file(folder / (base + ".qdrl"), *bytes); !written)
        return std::unexpected(EngineError::doc(said_from(written.error())));
    json::Value info = json::Value::object();
    info["uid"] = state.uid;
    // Null for a document that has no path yet; `open` then leaves the reopened document without
    // one.
    info["path"] = state.path ? json::Value(utf8::repair_subparts(state.path->string())) : json::Value(nullptr);
    info["title"] = state.title();
    // Whole seconds since the epoch, by the system clock.
    info["saved"] =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string text = json::to_compact(info);
    if (auto written = format::write_file(
            folder / (base + ".json"), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        !written)
        return std::unexpected(EngineError::doc(said_from(written.error())));
    return {};
}

}  // namespace

EngineResult<std::vector<Failure>> save_each(const Session& session, const fs::path& folder) {
    // The lock must be held before the first file appears. Files with this prefix and no lock
    // would look to another instance like those of an ended session.
    if (auto claimed = claim(folder); !claimed) return std::unexpected(claimed.error());
    const std::string prefix = own_prefix();
    // Every document is tried: one that cannot be written does not cost the others theirs.
    std::vector<Failure> failures;
    for (const auto& state : session.docs) {
        if (!state->unsaved()) {
            // Files from an earlier round, when the document still had changes, would otherwise
            // bring back an outdated state.
            discard(folder, state->uid);
            continue;
        }
        if (auto saved = save_one(*state, folder, base_name(prefix, state->uid)); !saved)
            failures.push_back({utf8::repair_subparts(state->title()), repaired(saved.error().detail_said())});
    }
    return failures;
}

Said failures_said(const std::vector<Failure>& failures) {
    Said out;
    for (const Failure& f : failures) {
        // An empty template marks the first failure, which gets no separator. Titles A and B with
        // reasons x and y come out as "A: x; B: y".
        Said one = prefixed(out.key.empty() ? said("{}: ", f.title) : said("; {}: ", f.title), f.reason);
        out = prefixed(std::move(out), one);
    }
    return out;
}

EngineResult<void> save(const Session& session, const fs::path& folder) {
    auto failures = save_each(session, folder);
    if (!failures) return std::unexpected(failures.error());
    if (failures->empty()) return {};
    // An error here can be partial: the documents it does not name were still written.
    return std::unexpected(EngineError::doc(failures_said(*failures)));
}

void discard(const fs::path& folder, std::uint64_t uid) {
    // Built from this process's own prefix, so files of other sessions are out of reach even when
    // their uids are equal.
    const std::string base = base_name(own_prefix(), uid);
    std::error_code ec;
    fs::remove(folder / (base + ".qdrl"), ec);
    fs::remove(folder / (base + ".json"), ec);
}

void release(const fs::path& folder) {
    Sessions& s = sessions();
    std::lock_guard lock(s.mutex);
    const auto held = s.locks.find(folder);
    if (held == s.locks.end()) return;
    std::error_code ec;
    // One remaining file of this session is enough to keep the lock file. The descriptor then
    // stays open too, until the process ends.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(s.prefix + "-")) return;
    // A walk that broke off does not prove that no document is left, so the lock is kept.
    if (ec) return;
    // The file goes while its lock is still held, and the descriptor is closed after that. Erasing
    // the entry lets a later `claim` take the folder anew.
    fs::remove(folder / (s.prefix + ".lock"), ec);
    ::close(held->second);
    s.locks.erase(held);
}

json::Value list(const fs::path& folder) {
    // Lives until the return, so the sessions listed stay locked while the list is built.
    Held held;
    json::Value out = json::Value::array();
    for (const Found& f : ended_documents(folder, held)) {
        json::Value e = json::Value::object();
        e["file"] = utf8::repair_subparts(f.package.string());
        e["uid"] = f.uid;
        // Members the description lacks become null, so each entry has the same five members.
        for (const char* key : {"path", "title", "saved"})
            e[key] = f.info.contains(key) ? f.info[key] : json::Value(nullptr);
        out.push_back(std::move(e));
    }
    return out;
}

EngineResult<json::Value> open(Session& session, const fs::path& folder) {
    json::Value opened = json::Value::array();
    json::Value warnings = json::Value::array();
    std::error_code ec;
    // Checked before `claim`, which would create the folder. Without one there is nothing to
    // reopen, and that is not an error.
    if (!fs::is_directory(folder, ec)) return json::Value{{"opened", opened}, {"warnings", warnings}};
    if (auto claimed = claim(folder); !claimed) return std::unexpected(claimed.error());
    Held held;
    for (const Found& f : ended_documents(folder, held)) {
        auto bytes = format::read_file(f.package);
        auto read = bytes ? cmd::file::from_bytes(*bytes)
                          : EngineResult<cmd::file::Read>(std::unexpect, EngineError::doc(bytes.error().message()));
        // A package that cannot be read keeps its old name and becomes a warning, so a later start
        // can try it again.
        if (!read) {
            warnings.push_back(
                fmt::format("{}: {}", utf8::repair_subparts(f.package.filename().string()), read.error().message()));
            continue;
        }
        std::optional<fs::path> path;
        if (auto p = f.info.find("path"); p != f.info.end() && p->is_string()) path = p->get<std::string>();
        DocState state = DocState::new_(std::move(read->document), path);
        state.saved.reset();  // unsaved: nothing on disk holds these changes
        // Its file is this document's again, locked as any open document's is.
        if (path && !path->empty() && !doc_lock::holder(*path)) state.lock = doc_lock::take(*path);
        state.saved_version = 0;
        // The new document's uid, not the one in the old file name: later calls of `save_each` and
        // `discard` look for the files under this name.
        const std::string base = base_name(own_prefix(), state.uid);
        // Take the files over under this session's names before anything else can go wrong.
        fs::rename(f.package, folder / (base + ".qdrl"), ec);
        // The document is dropped, not opened, when its package could not be taken over. Left
        // under the old name, it would be reopened a second time by the next start.
        if (ec) {
            warnings.push_back(utf8::repair_subparts(error_text(f.package, ec).text()));
            continue;
        }
        // The description is optional, so a failed rename is ignored and the error cleared.
        fs::rename(f.description, folder / (base + ".json"), ec);
        ec.clear();
        for (const std::string& w : read->warnings) warnings.push_back(w);
        const std::size_t index = session.add_document(std::move(state));
        opened.push_back(json::Value{{"index", index}, {"title", session.docs[index]->title()}});
    }
    // Sessions left with no documents give their locks up.
    for (const auto& [prefix, fd] : held.fds) {
        // A file still under the old prefix, such as an unreadable package, keeps that session's
        // lock file in place. The locks themselves are given up when `held` goes out of scope.
        bool left = false;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().starts_with(prefix + "-")) left = true;
        if (!left) fs::remove(folder / (prefix + ".lock"), ec);
    }
    return json::Value{{"opened", std::move(opened)}, {"warnings", std::move(warnings)}};
}

}  // namespace brivane::engine::recovery
