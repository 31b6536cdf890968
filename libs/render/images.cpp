/*
 * Caches decoded pages and their successively halved copies, keyed by buffer address, page and
 * level. A request for a mip first gets the full-size pixmap, from the cache or by decoding, then
 * steps down one level at a time, storing what it has to build. One lock guards entries, failure
 * records, clock and byte total, but it is released while decoding and halving. Two threads may
 * therefore build the same pixmap, and the later store replaces the earlier. A change of colour
 * engine empties the cache at the next lookup or store.
 */
#include "render/images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "color/cms.h"
#include "render/placed.h"

namespace brivane::render::images {

namespace {

// Equal bytes held in two buffers count as two images.
std::uintptr_t identity(const doc::AssetBytes& bytes) { return reinterpret_cast<std::uintptr_t>(bytes.get()); }

std::uint64_t bytes_of(const Pixmap& p) { return std::uint64_t(p.width()) * p.height() * 4; }

}  // namespace

// Passing `limit` starts eviction, which goes on down to `target`, so that not every later store
// has to evict again.
Cache::Cache(std::uint64_t limit, std::uint64_t target, Decoder decode)
    : limit_(limit), target_(target), decode_(std::move(decode)) {
    if (!decode_)
        decode_ = [](std::span<const std::uint8_t> b, std::uint32_t page) { return decode_placed_page(b, page); };
}

// The caller must hold `lock_`. Keeping a reference to the old engine also stops a new one from
// appearing at its address and passing for it. Failures are dropped too, so those pages are tried
// again.
void Cache::follow_engine() {
    std::shared_ptr<const color::Cms> now = color::cms::active();
    if (now == engine_) return;
    engine_ = std::move(now);
    entries_.clear();
    failed_.clear();
    total_ = 0;
}

PixmapRef Cache::lookup(const Key& key) {
    std::lock_guard g(lock_);
    follow_engine();
    ++clock_;
    const auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    // The fresh stamp moves the entry to the back of the eviction order.
    found->second.stamp = clock_;
    return found->second.pixmap;
}

void Cache::store(const doc::AssetBytes& bytes, std::uint32_t page, std::uint8_t level, PixmapRef pixmap) {
    if (!bytes || !pixmap) return;
    const Key key{identity(bytes), page, level};
    std::lock_guard g(lock_);
    follow_engine();
    // Everything that may throw (the insertion) happens before any count changes.
    auto [it, fresh] = entries_.try_emplace(key);
    // A new entry has no pixmap yet and must not be dereferenced; a replaced one gives its bytes
    // back to the total.
    const std::uint64_t old = fresh ? 0 : bytes_of(*it->second.pixmap);
    ++clock_;
    it->second = Entry{bytes, std::move(pixmap), clock_};
    total_ = total_ - old + bytes_of(*it->second.pixmap);
    if (total_ <= limit_) return;

    // Oldest stamp first. With limit 100, target 80 and sizes 40, 30 and 35, the total of 105
    // drops the 40 and stops at 65.
    std::vector<std::pair<std::uint64_t, Key>> order;
    order.reserve(entries_.size());
    for (const auto& [k, e] : entries_) order.emplace_back(e.stamp, k);
    std::sort(order.begin(), order.end());
    for (const auto& [stamp, k] : order) {
        if (total_ <= target_) break;
        // The pixmap just stored stays even if it alone exceeds the limit.
        if (k == key) continue;
        const auto found = entries_.find(k);
        total_ -= bytes_of(*found->second.pixmap);
        entries_.erase(found);
    }
}

PixmapRef Cache::decoded(const doc::AssetBytes& bytes, std::uint32_t page) {
    if (!bytes) return nullptr;
    // This lookup must precede the failure check, since it also clears failures recorded under an
    // earlier engine.
    if (PixmapRef hit = lookup({identity(bytes), page, 0})) return hit;
    const std::pair key{identity(bytes), page};
    {
        std::lock_guard g(lock_);
        const auto found = failed_.find(key);
        // An expired record is of an earlier buffer that lay at the same address.
        if (found != failed_.end() && !found->second.bytes.expired()) return nullptr;
    }
    // Runs without the lock, so a slow decode does not hold up other threads.
    std::expected<Pixmap, DecodeFailure> pix = decode_(std::span<const std::uint8_t>(*bytes), page);
    if (!pix) {
        std::lock_guard g(lock_);
        failed_[key] = Failure{bytes, ++clock_, pix.error()};
        ++recorded_;
        // The newest record has the highest stamp, so an older one goes.
        if (failed_.size() > MAX_FAILED) {
            auto oldest = failed_.begin();
            for (auto it = failed_.begin(); it != failed_.end(); ++it)
                if (it->second.stamp < oldest->second.stamp) oldest = it;
            failed_.erase(oldest);
        }
        return nullptr;
    }
    PixmapRef shared = std::make_shared<const Pixmap>(std::move(*pix));
    store(bytes, page, 0, shared);
    return shared;
}

PixmapRef Cache::mip(const doc::AssetBytes& bytes, std::uint32_t page, double nominal_width, double scale) {
    PixmapRef current = decoded(bytes, page);
    if (!current) return nullptr;
    // Source pixels per nominal unit. A width of 4000 over 500 units gives 8; at scale 1 the need
    // is 1.2, so levels 1 (4) and 2 (2) pass and level 3 (1) stops the loop, leaving 1000 pixels,
    // if the sides stay above the minimum.
    const double c = current->width() / std::max(nominal_width, 1e-6);
    const double e = 1.2 * scale;
    for (std::uint8_t k = 1; k <= MAX_LEVEL; ++k) {
        // Written as a negated comparison so that a NaN ends the loop too. The side tests look at
        // the level above, the one about to be halved.
        if (!(c / double(1u << k) >= e) || current->width() <= MIN_HALVED_SIDE ||
            current->height() <= MIN_HALVED_SIDE) {
            break;
        }
        if (PixmapRef hit = lookup({identity(bytes), page, k})) {
            current = std::move(hit);
        } else {
            current = std::make_shared<const Pixmap>(halve(*current));
            store(bytes, page, k, current);
        }
    }
    return current;
}

std::uint64_t Cache::total() const {
    std::lock_guard g(lock_);
    return total_;
}

std::size_t Cache::size() const {
    std::lock_guard g(lock_);
    return entries_.size();
}

bool Cache::contains(const Key& key) const {
    std::lock_guard g(lock_);
    // Entries of an earlier engine count as absent here, though `size` and `total` include them
    // until the next lookup or store.
    return engine_ == color::cms::active() && entries_.contains(key);
}

std::size_t Cache::failures() const {
    std::lock_guard g(lock_);
    return failed_.size();
}

std::optional<DecodeFailure> Cache::failure(const doc::AssetBytes& bytes, std::uint32_t page) const {
    if (!bytes) return std::nullopt;
    std::lock_guard g(lock_);
    const auto found = failed_.find({identity(bytes), page});
    if (found == failed_.end() || found->second.bytes.expired()) return std::nullopt;
    return found->second.why;
}

std::uint64_t Cache::failures_recorded() const {
    std::lock_guard g(lock_);
    return recorded_;
}

Cache& cache() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* c = new Cache;
    return *c;
}

// Averages blocks of 2 × 2 pixels, rounding down. An odd side above 1 loses its last row or
// column: 5 columns give 2, from columns 0 to 3.
Pixmap halve(const Pixmap& src) {
    const std::uint32_t sw = src.width(), sh = src.height();
    const std::uint32_t w = std::max<std::uint32_t>(sw / 2, 1), h = std::max<std::uint32_t>(sh / 2, 1);
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    const std::uint8_t* s = src.data().data();
    const std::size_t stride = std::size_t(sw) * 4;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Rows and columns 2k and 2k + 1 lie inside except on a side of 1, which repeats its one.
        const std::uint8_t* __restrict r0 = s + std::min(2 * y, sh - 1) * stride;
        const std::uint8_t* __restrict r1 = s + std::min(2 * y + 1, sh - 1) * stride;
        std::uint8_t* __restrict o = out.data() + std::size_t(y) * w * 4;
        if (sw == 1) {
            // The single column counts twice: 10 over 13 gives (20 + 26) >> 2 = 11.
            for (int c = 0; c < 4; ++c) o[c] = std::uint8_t((2u * r0[c] + 2u * r1[c]) >> 2);
            continue;
        }
        // Four channels at once: the even and the odd bytes summed in 16-bit lanes.
        constexpr std::uint32_t EVEN = 0x00FF00FF;
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t p[4];
            std::memcpy(&p[0], r0 + std::size_t(x) * 8, 4);
            std::memcpy(&p[1], r0 + std::size_t(x) * 8 + 4, 4);
            std::memcpy(&p[2], r1 + std::size_t(x) * 8, 4);
            std::memcpy(&p[3], r1 + std::size_t(x) * 8 + 4, 4);
            // Four bytes sum to at most 1020, which fits a 16-bit lane. The shift by 2 pushes low
            // bits of the upper lane into the lower one, and the mask removes them.
            const std::uint32_t even = (p[0] & EVEN) + (p[1] & EVEN) + (p[2] & EVEN) + (p[3] & EVEN);
            const std::uint32_t odd =
                ((p[0] >> 8) & EVEN) + ((p[1] >> 8) & EVEN) + ((p[2] >> 8) & EVEN) + ((p[3] >> 8) & EVEN);
            const std::uint32_t v = ((even >> 2) & EVEN) | (((odd >> 2) & EVEN) << 8);
            std::memcpy(o + std::size_t(x) * 4, &v, 4);
        }
    }
    return *Pixmap::from_native(w, h, std::move(out));
}

}  // namespace brivane::render::images
