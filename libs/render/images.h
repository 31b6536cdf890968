#pragma once
// The decoded-image cache: full decodings of placed files and their halved copies (mip levels),
// shared by every renderer and thread, so that a file is decoded once and a zoomed-out page
// samples a small pixmap. Files that fail to decode are remembered and never tried again.
//
// Entries are keyed on the address of the placed file's byte buffer and hold for one colour
// engine (`color::cms::active`): a new working profile decodes every file again.
// Entries are keyed on the address of the placed file's byte buffer, which each entry keeps
// alive, so an address is never reused while its entries exist. Failed files are remembered by
// address with a weak reference, which keeps no bytes alive: once the buffer is gone its
// address no longer counts as failed; only the newest MAX_FAILED failures are kept. The cache's mutex is held only
// around map work and eviction, never while decoding or halving; two threads decoding one file
// at once both store, the later replacing the earlier.

#include <compare>
#include <expected>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "doc/resources.h"
#include "render/pdf_pages.h"
#include "render/pixmap.h"

namespace brivane::color {
class Cms;
}

namespace brivane::render::images {

using PixmapRef = std::shared_ptr<const Pixmap>;

// An entry's key: the byte buffer's address, the page and the mip level (0 the full decoding).
struct Key {
    std::uintptr_t data = 0;
    std::uint32_t page = 0;
    std::uint8_t level = 0;
    auto operator<=>(const Key&) const = default;
};

// The most halvings, and the side a pixmap must exceed to be halved again.
inline constexpr std::uint8_t MAX_LEVEL = 8;
inline constexpr std::uint32_t MIN_HALVED_SIDE = 64;
// The most failed files (and pages) remembered.
inline constexpr std::size_t MAX_FAILED = 256;

class Cache {
public:
    using Decoder = std::function<std::expected<Pixmap, DecodeFailure>(std::span<const std::uint8_t>, std::uint32_t)>;

    // Above `limit` bytes of pixels one eviction pass brings the total down to `target`.
    static constexpr std::uint64_t LIMIT = 805'306'368;   // 768 MiB
    static constexpr std::uint64_t TARGET = 603'979'776;  // 576 MiB

    // `decode` defaults to the placed-file decoder.
    explicit Cache(std::uint64_t limit = LIMIT, std::uint64_t target = TARGET, Decoder decode = {});

    // The pixmap to sample for the file drawn at `scale` device pixels per nominal pixel, where
    // the file is `nominal_width` nominal pixels wide: the smallest level that keeps 1.2 decoded
    // pixels per device pixel, at most 8 halvings and only of pixmaps above 64 × 64. None when
    // the file does not decode.
    PixmapRef mip(const doc::AssetBytes& bytes, std::uint32_t page, double nominal_width, double scale);
    // The full decoding, cached or decoded now; none for a file that does not (or did not) decode.
    PixmapRef decoded(const doc::AssetBytes& bytes, std::uint32_t page);
    // The cached pixmap under `key`, marked as just used.
    PixmapRef lookup(const Key& key);
    // Stores a pixmap, then evicts the least recently used entries (never this one) when the total
    // is above the limit.
    void store(const doc::AssetBytes& bytes, std::uint32_t page, std::uint8_t level, PixmapRef pixmap);

    // Bytes of pixels held (width × height × 4 summed), entries held, and whether `key` is held.
    std::uint64_t total() const;
    std::size_t size() const;
    bool contains(const Key& key) const;
    // Failed files and pages remembered.
    std::size_t failures() const;
    // Why the file's page gave no pixmap, while that failure is remembered.
    std::optional<DecodeFailure> failure(const doc::AssetBytes& bytes, std::uint32_t page) const;
    // How many failures were ever recorded: it changes whenever a file newly fails.
    std::uint64_t failures_recorded() const;

private:
    struct Entry {
        doc::AssetBytes bytes;
        PixmapRef pixmap;
        std::uint64_t stamp = 0;
    };

    mutable std::mutex lock_;
    std::map<Key, Entry> entries_;
    struct Failure {
        std::weak_ptr<const std::vector<std::uint8_t>> bytes;  // alive: the address is the same file
        std::uint64_t stamp = 0;                                 // the clock when it failed
        DecodeFailure why = DecodeFailure::Unreadable;
    };
    std::uint64_t recorded_ = 0;
    std::map<std::pair<std::uintptr_t, std::uint32_t>, Failure> failed_;
    std::uint64_t total_ = 0;
    std::uint64_t clock_ = 0;
    std::uint64_t limit_, target_;
    Decoder decode_;
    // The colour engine the entries were decoded through: a CMYK picture is shown through the
    // working CMYK profile, so a change of engine drops every decoding made before it.
    std::shared_ptr<const color::Cms> engine_;
    void follow_engine();
};

// The process-wide cache, made on first use and never dropped.
Cache& cache();

// The next smaller mip level: half the sides (rounded down, at least 1), each pixel the floor of
// the mean of four source pixels, the last column or row repeated on odd sides.
Pixmap halve(const Pixmap& source);

}  // namespace brivane::render::images
