#pragma once
// `Chunked<T>`: a sequence held as immutable chunks of a few hundred items under a shallow tree
// of immutable nodes (a B-tree rope), shared between copies by reference counting.
//
// Copying a sequence copies one handle. An edit builds new nodes only along the path from the
// root to the chunks it changes and keeps every other chunk and subtree by pointer, so the copy
// held by an undo step and the edited one share all the chunks the edit did not touch: a typed
// letter in a megabyte of text costs one chunk and a few small nodes, not a copy of the text.
//
// Why chunks rather than a piece table: a piece table's pieces point into buffers that only
// grow, so text deleted long ago stays allocated for as long as any snapshot lives and the
// memory an old snapshot holds cannot be told apart from the current one's; immutable chunks
// are freed with the last snapshot that holds them, and what two snapshots share is a matter
// of pointer identity (unshared_bytes). Readers walk the chunks as contiguous spans.
//
// Nodes are never changed after they are built (their counts are atomic), so snapshots may be
// read from several threads.

#include <algorithm>
#include <array>
#include <atomic>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace brivane::doc {

// What the nodes of a sequence of T keep about the items below them besides their number:
// nothing by default. A sequence may give each item a weight (`weight(item)`), which its
// nodes sum (saturating), so that the item where the running weight passes a value is found
// in a walk from the root; and it may give each chunk flag bits (`flags(items)`, of the
// chunk's items, neighbours included), which its nodes join, so that a question about
// flagged chunks skips the subtrees holding none. Specialised beside the item type
// (doc/story.h: runs and paragraph formats).
template <class T>
struct ChunkSums {
    static constexpr bool weighted = false;
    static constexpr bool flagged = false;
};

// The private-use marks a story's text holds, U+E009 to U+E010 (EE 80 89 to EE 80 90), counted
// by kind, table mark first.
using MarkCounts = std::array<std::size_t, 8>;
inline void add_marks(MarkCounts& counts, const char* p, std::size_t len) {
    const char* const end = p + len;
    while (p < end) {
        const void* hit = std::memchr(p, 0xEE, static_cast<std::size_t>(end - p));
        if (!hit) break;
        const char* at = static_cast<const char*>(hit);
        if (end - at >= 3 && static_cast<unsigned char>(at[1]) == 0x80) {
            const auto last = static_cast<unsigned char>(at[2]);
            if (last >= 0x89 && last <= 0x90) {
                ++counts[last - 0x89];
                p = at + 3;
                continue;
            }
        }
        p = at + 1;
    }
}

template <class T, std::size_t LeafCap, std::size_t Fanout = 8>
class Chunked {
    static_assert(LeafCap >= 4 && Fanout >= 4 && LeafCap <= UINT16_MAX);

    // Nodes carry their own count and are held through 8-byte handles, and an inner node holds
    // its kids in place: the nodes on an edit's path are what a small edit costs, so they are
    // kept small. Every leaf lies at the same depth.
    // A text's nodes also count the line feeds below them, so that the paragraph holding a
    // position, or the start of the n-th, is found in a walk from the root rather than a count
    // over all the text before it.
    static constexpr bool counts_feeds = std::is_same_v<T, char>;
    static constexpr bool weighted = ChunkSums<T>::weighted;
    static constexpr bool flagged = ChunkSums<T>::flagged;
    static_assert(!(counts_feeds && weighted));
    struct NoFeeds {};
    using Sum = std::conditional_t<counts_feeds || weighted, std::size_t, NoFeeds>;
    struct Node {
        mutable std::atomic<std::uint32_t> refs{0};
        bool leaf = true;
        std::uint8_t flags = 0;  // the flag bits of the chunks below (in what would be padding)
        std::uint16_t room = 0;  // a chunk's slots for items, from its first (in padding too)
        std::size_t total = 0;   // the items below this node
        // The line feeds among them, for a text; their weight, for a weighted sequence.
        [[no_unique_address]] Sum sum{};
    };
    struct Leaf;
    struct Inner;

    class Ref {
    public:
        Ref() = default;
        explicit Ref(const Node* n) : n_(n) {
            if (n_) n_->refs.fetch_add(1, std::memory_order_relaxed);
        }
        Ref(const Ref& o) : Ref(o.n_) {}
        Ref(Ref&& o) noexcept : n_(std::exchange(o.n_, nullptr)) {}
        Ref& operator=(Ref o) noexcept {
            std::swap(n_, o.n_);
            return *this;
        }
        ~Ref() {
            if (n_ && n_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(n_);
        }
        const Node* get() const { return n_; }
        const Node* operator->() const { return n_; }
        const Node& operator*() const { return *n_; }
        explicit operator bool() const { return n_ != nullptr; }
        bool operator==(const Ref& o) const { return n_ == o.n_; }

    private:
        const Node* n_ = nullptr;
    };

    // A chunk's items follow its node in the same block (`total` of them), so that a chunk is
    // one allocation and its items are read without another pointer to follow. A chunk never
    // changes once built, so it has room for just what it holds (a Builder's, for a full one).
    struct Leaf : Node {};
    static constexpr std::size_t items_offset = (sizeof(Leaf) + alignof(T) - 1) / alignof(T) * alignof(T);
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    static T* items_in(const Node* n) {
        return reinterpret_cast<T*>(reinterpret_cast<char*>(const_cast<Node*>(n)) + items_offset);
    }
    // A text's inner nodes count the marks below them by kind (a chunk's are counted when
    // asked), so that the marks before a position are counted in a walk from the root.
    using InnerMarks = std::conditional_t<counts_feeds, std::array<std::uint32_t, 8>, NoFeeds>;
    struct Inner : Node {
        std::uint32_t count = 0;
        Ref kids[Fanout];
        [[no_unique_address]] InnerMarks marks{};
    };

    static void destroy(const Node* n) {
        if (!n->leaf) {
            delete static_cast<const Inner*>(n);
            return;
        }
        std::destroy_n(items_in(n), n->total);
        auto* leaf = const_cast<Leaf*>(static_cast<const Leaf*>(n));
        leaf->~Leaf();
        ::operator delete(leaf);
    }
    static std::span<const T> items_of(const Node* n) { return {items_in(n), n->total}; }
    static std::span<const Ref> kids_of(const Node* n) {
        const auto* in = static_cast<const Inner*>(n);
        return {in->kids, in->count};
    }

public:
    static constexpr std::size_t leaf_capacity = LeafCap;

    Chunked() = default;
    explicit Chunked(std::span<const T> items) { assign(items); }

    std::size_t size() const { return root_ ? root_->total : 0; }
    bool empty() const { return size() == 0; }

    // The item at `i` (< size()), found in a walk from the root.
    const T& operator[](std::size_t i) const {
        const Node* n = root_.get();
        while (!n->leaf) {
            const std::span<const Ref> kids = kids_of(n);
            std::size_t k = 0;
            while (k + 1 < kids.size() && i >= kids[k]->total) i -= kids[k++]->total;
            n = kids[k].get();
        }
        return items_of(n)[i];
    }

    // The chunk holding item `i` (< size()): its items and the position of its first item.
    std::pair<std::span<const T>, std::size_t> chunk_at(std::size_t i) const {
        const Node* n = root_.get();
        std::size_t start = 0;
        while (!n->leaf) {
            const std::span<const Ref> kids = kids_of(n);
            std::size_t k = 0;
            while (k + 1 < kids.size() && i - start >= kids[k]->total) start += kids[k++]->total;
            n = kids[k].get();
        }
        return {std::span<const T>(items_of(n)), start};
    }

    // For a text: the line feeds in the whole text, and before position `pos` (clamped).
    std::size_t feeds() const
        requires counts_feeds
    {
        return root_ ? root_->sum : 0;
    }
    std::size_t feeds_before(std::size_t pos) const
        requires counts_feeds
    {
        if (!root_) return 0;
        pos = std::min(pos, size());
        const Node* n = root_.get();
        std::size_t count = 0;
        while (!n->leaf) {
            const std::span<const Ref> kids = kids_of(n);
            std::size_t k = 0;
            for (; k + 1 < kids.size() && pos >= kids[k]->total; ++k) {
                pos -= kids[k]->total;
                count += kids[k]->sum;
            }
            n = kids[k].get();
        }
        return count + feeds_in(items_of(n).data(), pos);
    }
    // The position just after the `nth` line feed, counted from 1; the size when the text
    // holds fewer.
    std::size_t after_feed(std::size_t nth) const
        requires counts_feeds
    {
        if (nth == 0 || nth > feeds()) return size();
        const Node* n = root_.get();
        std::size_t start = 0;
        while (!n->leaf) {
            const std::span<const Ref> kids = kids_of(n);
            std::size_t k = 0;
            for (; k + 1 < kids.size() && nth > kids[k]->sum; ++k) {
                nth -= kids[k]->sum;
                start += kids[k]->total;
            }
            n = kids[k].get();
        }
        const std::span<const T> items = items_of(n);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i] == '\n' && --nth == 0) return start + i + 1;
        return size();
    }

    // For a weighted sequence: the weight of all items (saturating), and the first item whose
    // weight with all before it exceeds `w`: its index, the weight before it and the item;
    // the size, the whole weight and null when none does.
    struct Past {
        std::size_t index = 0;
        std::size_t before = 0;
        const T* item = nullptr;
    };
    std::size_t weight() const
        requires weighted
    {
        return root_ ? root_->sum : 0;
    }
    Past first_past(std::size_t w) const
        requires weighted
    {
        if (!root_ || root_->sum <= w) return {size(), weight(), nullptr};
        const Node* n = root_.get();
        std::size_t index = 0;
        std::size_t before = 0;
        while (!n->leaf) {
            const std::span<const Ref> kids = kids_of(n);
            std::size_t k = 0;
            for (; k + 1 < kids.size() && add_sat(before, kids[k]->sum) <= w; ++k) {
                before = add_sat(before, kids[k]->sum);
                index += kids[k]->total;
            }
            n = kids[k].get();
        }
        const std::span<const T> items = items_of(n);
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            const std::size_t through = add_sat(before, ChunkSums<T>::weight(items[i]));
            if (through > w) return {index + i, before, &items[i]};
            before = through;
        }
        return {index + items.size() - 1, before, &items.back()};
    }

    // Whether any chunk has one of the flag `bits` (whether the items from..to, as a chunk of
    // their own where they cut one, do); subtrees holding none are skipped.
    bool any_flag(std::uint8_t bits) const { return root_ && (root_->flags & bits); }
    bool any_flag(std::uint8_t bits, std::size_t from, std::size_t to) const {
        to = std::min(to, size());
        return from < to && flag_in(root_.get(), bits, from, to);
    }

    // For a text: the marks of each kind in the whole text, and before position `pos`
    // (clamped; a character boundary).
    MarkCounts marks() const
        requires counts_feeds
    {
        return marks_before(size());
    }
    MarkCounts marks_before(std::size_t pos) const
        requires counts_feeds
    {
        MarkCounts counts{};
        if (!root_) return counts;
        pos = std::min(pos, size());
        const Node* n = root_.get();
        while (!n->leaf) {
            if (pos == n->total) {
                add_node_marks(counts, n);
                return counts;
            }
            const std::span<const Ref> kids = kids_of(n);
            std::size_t k = 0;
            for (; k + 1 < kids.size() && pos >= kids[k]->total; ++k) {
                pos -= kids[k]->total;
                add_node_marks(counts, kids[k].get());
            }
            n = kids[k].get();
        }
        add_marks(counts, items_of(n).data(), pos);
        return counts;
    }

    // One chunk of a sequence, as for_each_chunk gives it: its items and its flag bits, to be
    // kept as it is by a Builder.
    class Chunk {
    public:
        std::span<const T> items() const { return items_of(node_); }
        std::uint8_t flags() const { return node_->flags; }

    private:
        friend class Chunked;
        explicit Chunk(const Node* node) : node_(node) {}
        const Node* node_;
    };
    // Calls f(Chunk) for every chunk, in order.
    template <class F>
    void for_each_chunk(F&& f) const {
        if (root_) chunks_in(root_.get(), f);
    }

    // Builds a sequence in order from whole chunks of others, kept by reference, and new items,
    // copied straight into new full chunks between them.
    class Builder {
    public:
        // Appends a chunk as it is; the items added before it are closed first.
        void keep(const Chunk& chunk) {
            close();
            leaves_.push_back(Ref(chunk.node_));
        }
        // Appends a copy of `item`. A full chunk is closed only when the next item comes, so
        // that its last item can still change until then.
        void add(const T& item) {
            if (!open_ || open_->total == LeafCap) {
                close();
                open_ = Ref(new_block(LeafCap));
            }
            Node* n = writable();
            new (items_in(n) + n->total) T(item);
            ++n->total;
        }
        // The last item added while it can still change (it is in no kept chunk), or null.
        T* open_last() { return open_ && open_->total > 0 ? items_in(open_.get()) + open_->total - 1 : nullptr; }
        // The last item appended, or null.
        const T* last() const {
            if (open_ && open_->total > 0) return items_in(open_.get()) + open_->total - 1;
            return leaves_.empty() ? nullptr : &items_of(leaves_.back().get()).back();
        }
        // Takes the last chunk back among the items added (copied), so that its last item can
        // change; nothing when items are being added already.
        void reopen() {
            if ((open_ && open_->total > 0) || leaves_.empty()) return;
            const Ref chunk = std::move(leaves_.back());
            leaves_.pop_back();
            for (const T& item : items_of(chunk.get())) add(item);
        }
        // Closes the items added since the last chunk into a chunk of their own.
        void close() {
            if (!open_) return;
            if (open_->total > 0) {
                sum_items(writable());
                leaves_.push_back(std::move(open_));
            }
            open_ = Ref();
        }
        Chunked build() {
            close();
            Chunked out;
            out.root_ = raise(std::exchange(leaves_, {}));
            return out;
        }

    private:
        Node* writable() { return const_cast<Node*>(open_.get()); }  // held by this builder alone

        std::vector<Ref> leaves_;
        Ref open_;  // the chunk being filled
    };

    // Puts all of `other`'s items before position `pos` (clamped), taking its chunks and
    // subtrees by reference: only the chunk holding `pos` is cut, the nodes on the two seams
    // are rebuilt, and the chunks meeting at a seam are joined, or evened out when one of them
    // is small. A paste costs the depth of the trees, not the items pasted.
    void splice(std::size_t pos, const Chunked& other) {
        if (other.empty()) return;
        if (empty()) {
            root_ = other.root_;
            return;
        }
        const std::size_t h = height(root_.get());
        auto [left, right] = split_in(root_, std::min(pos, size()));
        Tree tree{other.root_, height(other.root_.get())};
        if (left) tree = joined({std::move(left), h}, tree);
        if (right) tree = joined(tree, {std::move(right), h});
        root_ = std::move(tree.node);
        drop_single_roots();
    }
    // The items from..to (clamped) as a sequence of their own, sharing every chunk and subtree
    // inside the range: only the chunks at its two ends are cut.
    Chunked slice(std::size_t from, std::size_t to) const {
        to = std::min(to, size());
        from = std::min(from, to);
        Chunked out;
        if (from == to) return out;
        out.root_ = split_in(split_in(root_, to).first, from).second;
        out.drop_single_roots();
        return out;
    }

    // Replaces the whole sequence, in chunks filled to three quarters so that the first edits
    // of each find room.
    void assign(std::span<const T> items) { assign(std::vector<T>(items.begin(), items.end())); }
    void assign(std::vector<T>&& items) {
        root_ = Ref();
        if (items.empty()) return;
        root_ = raise(leaves_of(std::move(items), LeafCap * 3 / 4));
    }

    // Inserts `items` before position `pos` (clamped to the size).
    void insert(std::size_t pos, std::span<const T> items) {
        if (items.empty()) return;
        if (!root_) {
            assign(items);
            return;
        }
        root_ = raise(insert_in(root_, std::min(pos, size()), items));
    }
    void insert(std::size_t pos, const T& item) { insert(pos, std::span<const T>(&item, 1)); }
    void push_back(const T& item) { insert(size(), item); }

    // Removes `n` items from `pos` (both clamped to the size).
    void erase(std::size_t pos, std::size_t n) {
        pos = std::min(pos, size());
        n = std::min(n, size() - pos);
        if (n == 0) return;
        root_ = erase_in(root_, pos, n);
        while (root_ && !root_->leaf && kids_of(root_.get()).size() == 1) root_ = Ref(kids_of(root_.get())[0]);
    }

    // Puts `items` in place of `n` items from `pos`.
    void replace(std::size_t pos, std::size_t n, std::span<const T> items) {
        erase(pos, n);
        insert(pos, items);
    }

    // Changes the item at `i` (< size()) with `change(T&)`, copying only the path to it.
    template <class F>
    void update(std::size_t i, F&& change) {
        root_ = update_in(root_.get(), i, change);
    }

    // Calls f(std::span<const T>) for the items from..to, a contiguous span per chunk, in order.
    template <class F>
    void for_each_span(std::size_t from, std::size_t to, F&& f) const {
        to = std::min(to, size());
        if (from >= to) return;
        spans_in(root_.get(), from, to, f);
    }
    template <class F>
    void for_each_span(F&& f) const {
        for_each_span(0, size(), f);
    }

    // The items from..to as one vector.
    std::vector<T> copy(std::size_t from, std::size_t to) const {
        std::vector<T> out;
        for_each_span(from, to, [&](std::span<const T> s) { out.insert(out.end(), s.begin(), s.end()); });
        return out;
    }
    std::vector<T> to_vector() const { return copy(0, size()); }

    // The chunks in order, by identity: two sequences share a chunk when both list its address.
    std::vector<const void*> chunk_ids() const {
        std::vector<const Node*> nodes;
        leaf_nodes(root_.get(), nodes);
        return {nodes.begin(), nodes.end()};
    }

    // The bytes of the nodes and chunks this sequence holds that `other` does not hold (all of
    // them when `other` is null): what keeping this snapshot costs beyond keeping `other`.
    // Items count by their own size, not what they point at; a chunk held at two places (a
    // sequence grafted into itself, or the same story pasted twice) counts at each.
    //
    // Both trees are walked a level at a time from their roots, levels matched by their height
    // above the leaves (a node both hold stands at the same height in each, and once in each):
    // a node both levels hold is shared with everything under it and leaves the walk, so two
    // snapshots an edit apart cost the nodes on the edit's path, not the whole sequence.
    std::size_t unshared_bytes(const Chunked* other) const {
        if (!root_ || (other && other->root_ == root_)) return 0;
        std::vector<const Node*> mine{root_.get()};
        std::vector<const Node*> theirs;
        if (other && other->root_) theirs.push_back(other->root_.get());
        std::size_t my_height = height(root_.get());
        std::size_t their_height = theirs.empty() ? 0 : height(theirs.front());
        std::size_t bytes = 0;
        while (!mine.empty()) {
            if (theirs.empty()) {
                for (const Node* n : mine) bytes += bytes_below(n);
                break;
            }
            if (their_height > my_height) {
                theirs = kids_level(theirs, {});
                --their_height;
                continue;
            }
            if (their_height == my_height) {
                std::ranges::sort(mine);
                std::ranges::sort(theirs);
                std::vector<const Node*> kept;
                std::ranges::set_difference(mine, theirs, std::back_inserter(kept));
                if (my_height > 0) theirs = kids_level(theirs, mine);
                else theirs.clear();
                mine = std::move(kept);
                --their_height;
            }
            for (const Node* n : mine) bytes += own_bytes(n);
            if (my_height == 0) break;
            mine = kids_level(mine, {});
            --my_height;
        }
        return bytes;
    }

    // Same items in the same order; copies that share their root compare at once.
    friend bool operator==(const Chunked& a, const Chunked& b) {
        if (a.root_ == b.root_) return true;
        if (a.size() != b.size()) return false;
        std::vector<const Node*> la;
        std::vector<const Node*> lb;
        leaf_nodes(a.root_.get(), la);
        leaf_nodes(b.root_.get(), lb);
        std::size_t i = 0;
        std::size_t j = 0;
        std::size_t at_a = 0;
        std::size_t at_b = 0;
        while (i < la.size() && j < lb.size()) {
            if (la[i] == lb[j] && at_a == 0 && at_b == 0) {
                ++i, ++j;
                continue;
            }
            const std::span<const T> x = items_of(la[i]);
            const std::span<const T> y = items_of(lb[j]);
            const std::size_t n = std::min(x.size() - at_a, y.size() - at_b);
            if (!std::equal(x.begin() + static_cast<std::ptrdiff_t>(at_a), x.begin() + static_cast<std::ptrdiff_t>(at_a + n),
                            y.begin() + static_cast<std::ptrdiff_t>(at_b)))
                return false;
            at_a += n;
            at_b += n;
            if (at_a == x.size()) ++i, at_a = 0;
            if (at_b == y.size()) ++j, at_b = 0;
        }
        return true;
    }

private:
    Ref root_;

    static std::size_t add_sat(std::size_t a, std::size_t b) {
        std::size_t sum = 0;
        return __builtin_add_overflow(a, b, &sum) ? static_cast<std::size_t>(-1) : sum;
    }
    // A chunk of the items of `parts`, in order, copied (moved, for moved_leaf) into its block.
    static Ref make_leaf(std::initializer_list<std::span<const T>> parts) {
        return new_leaf(parts,
                        [](std::span<const T> part, T* to) { std::uninitialized_copy(part.begin(), part.end(), to); });
    }
    static Ref make_leaf(std::span<const T> items) { return make_leaf({items}); }
    static Ref moved_leaf(std::span<T> items) {
        return new_leaf({std::span<const T>(items)}, [](std::span<const T> part, T* to) {
            std::uninitialized_move(const_cast<T*>(part.data()), const_cast<T*>(part.data()) + part.size(), to);
        });
    }
    template <class Put>
    static Ref new_leaf(std::initializer_list<std::span<const T>> parts, Put put) {
        std::size_t count = 0;
        for (std::span<const T> part : parts) count += part.size();
        Ref leaf(new_block(count));  // held from the start: a copy that throws frees what is made
        Node* n = const_cast<Node*>(leaf.get());
        for (std::span<const T> part : parts) {
            put(part, items_in(n) + n->total);
            n->total += part.size();
        }
        sum_items(n);
        return leaf;
    }
    // A chunk's block with room for `room` items, holding none yet.
    static Leaf* new_block(std::size_t room) {
        auto* n = new (::operator new(items_offset + room * sizeof(T))) Leaf;
        n->room = static_cast<std::uint16_t>(room);
        return n;
    }
    // Sets a chunk's sums from its items.
    static void sum_items(Node* n) {
        const T* items = items_in(n);
        if constexpr (counts_feeds) n->sum = feeds_in(items, n->total);
        if constexpr (weighted) {
            n->sum = 0;
            for (std::size_t i = 0; i < n->total; ++i) n->sum = add_sat(n->sum, ChunkSums<T>::weight(items[i]));
        }
        if constexpr (flagged) n->flags = ChunkSums<T>::flags(std::span<const T>(items, n->total));
    }
    // An inner node over `kids`, moved in: a handle's count changes only when it is copied,
    // and every change is an atomic operation.
    static Ref make_inner(std::span<Ref> kids) {
        auto* n = new Inner;
        n->leaf = false;
        for (Ref& k : kids) {
            n->total += k->total;
            if constexpr (counts_feeds) n->sum += k->sum;
            if constexpr (weighted) n->sum = add_sat(n->sum, k->sum);
            n->flags |= k->flags;
            if constexpr (counts_feeds) {
                MarkCounts counts{};
                add_node_marks(counts, k.get());
                for (std::size_t i = 0; i < counts.size(); ++i) n->marks[i] += static_cast<std::uint32_t>(counts[i]);
            }
            n->kids[n->count++] = std::move(k);
        }
        return Ref(n);
    }
    // The line feeds in `len` bytes, counted in blocks of 240 into a byte-wide counter, which
    // the compiler vectorises.
    static std::size_t feeds_in(const char* p, std::size_t len) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < len; i += 240) {
            const std::size_t end = std::min(len, i + 240);
            unsigned char c = 0;
            for (std::size_t j = i; j < end; ++j) c += p[j] == '\n';
            n += c;
        }
        return n;
    }

    // Where a chunk ends: for text, never inside a UTF-8 character (moved back over at most
    // three continuation bytes), so that every chunk holds whole characters and a mark or a
    // multi-byte letter is always read from one contiguous view.
    static std::size_t cut_at(const std::vector<T>& items, std::size_t start, std::size_t end) {
        if constexpr (std::is_same_v<T, char>) {
            std::size_t cut = end;
            for (int back = 0; back < 3 && cut > start + 1 && cut < items.size() &&
                               (static_cast<unsigned char>(items[cut]) & 0xC0) == 0x80;
                 ++back)
                --cut;
            if (cut < items.size() && (static_cast<unsigned char>(items[cut]) & 0xC0) == 0x80) return end;
            return cut;
        } else {
            (void)items;
            (void)start;
            return end;
        }
    }

    // `items` cut into leaves of at most `cap` items, of even sizes.
    static std::vector<Ref> leaves_of(std::vector<T> items, std::size_t cap = LeafCap) {
        if (items.size() <= LeafCap) return {moved_leaf(items)};
        const std::size_t count = (items.size() + cap - 1) / cap;
        std::vector<Ref> out;
        out.reserve(count);
        std::size_t at = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t end = cut_at(items, at, items.size() * (k + 1) / count);
            out.push_back(moved_leaf(std::span<T>(items).subspan(at, end - at)));
            at = end;
        }
        return out;
    }

    // `kids` (all of one depth, moved from) under as few inner nodes as hold them, of even sizes.
    static std::vector<Ref> parents_of(std::span<Ref> kids) {
        if (kids.size() <= Fanout) return {make_inner(kids)};
        const std::size_t count = (kids.size() + Fanout - 1) / Fanout;
        std::vector<Ref> out;
        out.reserve(count);
        std::size_t at = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t end = kids.size() * (k + 1) / count;
            out.push_back(make_inner(kids.subspan(at, end - at)));
            at = end;
        }
        return out;
    }

    // One root over nodes of one depth.
    static Ref raise(std::vector<Ref> level) {
        while (level.size() > 1) level = parents_of(level);
        return level.empty() ? Ref() : std::move(level[0]);
    }

    // The nodes that replace `node` once `items` are inserted at `pos` inside it.
    static std::vector<Ref> insert_in(const Ref& node, std::size_t pos, std::span<const T> items) {
        if (node->leaf) {
            const std::span<const T> old = items_of(node.get());
            std::vector<T> all;
            all.reserve(old.size() + items.size());
            all.insert(all.end(), old.begin(), old.begin() + static_cast<std::ptrdiff_t>(pos));
            all.insert(all.end(), items.begin(), items.end());
            all.insert(all.end(), old.begin() + static_cast<std::ptrdiff_t>(pos), old.end());
            return leaves_of(std::move(all));
        }
        // The first kid whose end reaches pos: text typed at a chunk's end goes into that chunk.
        const std::span<const Ref> old = kids_of(node.get());
        std::size_t k = 0;
        while (k + 1 < old.size() && pos > old[k]->total) pos -= old[k++]->total;
        std::vector<Ref> pieces = insert_in(old[k], pos, items);
        std::vector<Ref> kids;
        kids.reserve(old.size() + pieces.size() - 1);
        kids.insert(kids.end(), old.begin(), old.begin() + static_cast<std::ptrdiff_t>(k));
        kids.insert(kids.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
        kids.insert(kids.end(), old.begin() + static_cast<std::ptrdiff_t>(k) + 1, old.end());
        return parents_of(kids);
    }

    // A subtree with its height above the leaves.
    struct Tree {
        Ref node;
        std::size_t height = 0;
    };

    // `node` cut before item `pos`: the items before and the items from there, each under a
    // node of `node`'s height (null when there are none). Only the nodes on the path to `pos`
    // are rebuilt, the chunk holding it cut in two.
    static std::pair<Ref, Ref> split_in(const Ref& node, std::size_t pos) {
        if (pos == 0) return {Ref(), node};
        if (pos >= node->total) return {node, Ref()};
        if (node->leaf) {
            const std::span<const T> items = items_of(node.get());
            return {make_leaf(items.first(pos)), make_leaf(items.subspan(pos))};
        }
        const std::span<const Ref> kids = kids_of(node.get());
        std::size_t k = 0;
        while (pos >= kids[k]->total) pos -= kids[k++]->total;
        auto [l, r] = split_in(kids[k], pos);
        std::vector<Ref> left(kids.begin(), kids.begin() + static_cast<std::ptrdiff_t>(k));
        if (l) left.push_back(std::move(l));
        std::vector<Ref> right;
        if (r) right.push_back(std::move(r));
        right.insert(right.end(), kids.begin() + static_cast<std::ptrdiff_t>(k) + 1, kids.end());
        return {left.empty() ? Ref() : make_inner(left), right.empty() ? Ref() : make_inner(right)};
    }

    // One or two nodes of the larger height holding a's items then b's, built along the seam
    // between them; everything off the seam is kept by reference.
    static std::vector<Ref> join(const Ref& a, std::size_t ha, const Ref& b, std::size_t hb) {
        if (ha == hb && a->leaf) {
            const std::size_t wa = width(*a);
            const std::size_t wb = width(*b);
            if (wa + wb <= LeafCap) return {merged(*a, *b)};
            if (std::min(wa, wb) >= LeafCap / 4) return {a, b};
            std::vector<T> all;
            all.reserve(wa + wb);
            all.insert(all.end(), items_of(a.get()).begin(), items_of(a.get()).end());
            all.insert(all.end(), items_of(b.get()).begin(), items_of(b.get()).end());
            return leaves_of(std::move(all));
        }
        std::vector<Ref> kids;
        if (ha >= hb) {
            const std::span<const Ref> ka = kids_of(a.get());
            kids.assign(ka.begin(), ka.end() - 1);
            std::vector<Ref> seam = ha == hb ? join(ka.back(), ha - 1, kids_of(b.get()).front(), hb - 1)
                                             : join(ka.back(), ha - 1, b, hb);
            kids.insert(kids.end(), std::make_move_iterator(seam.begin()), std::make_move_iterator(seam.end()));
            if (ha == hb) kids.insert(kids.end(), kids_of(b.get()).begin() + 1, kids_of(b.get()).end());
        } else {
            const std::span<const Ref> kb = kids_of(b.get());
            kids = join(a, ha, kb.front(), hb - 1);
            kids.insert(kids.end(), kb.begin() + 1, kb.end());
        }
        return parents_of(kids);
    }
    static Tree joined(const Tree& a, const Tree& b) {
        std::vector<Ref> nodes = join(a.node, a.height, b.node, b.height);
        const std::size_t h = std::max(a.height, b.height);
        if (nodes.size() == 1) return {std::move(nodes[0]), h};
        return {make_inner(nodes), h + 1};
    }
    void drop_single_roots() {
        while (root_ && !root_->leaf && kids_of(root_.get()).size() == 1) root_ = Ref(kids_of(root_.get())[0]);
    }

    static bool flag_in(const Node* n, std::uint8_t bits, std::size_t from, std::size_t to) {
        if (!(n->flags & bits)) return false;
        if (n->leaf) {
            if constexpr (flagged) {
                const std::span<const T> items = items_of(n);
                if (from == 0 && to == items.size()) return true;
                return (ChunkSums<T>::flags(std::span<const T>(items).subspan(from, to - from)) & bits) != 0;
            }
            return false;
        }
        std::size_t s = 0;
        for (const Ref& kid : kids_of(n)) {
            const std::size_t e = s + kid->total;
            if (e > from && s < to && flag_in(kid.get(), bits, std::max(from, s) - s, std::min(to, e) - s)) return true;
            if (e >= to) return false;
            s = e;
        }
        return false;
    }
    // Adds the marks below a text's node: an inner node's counts, a chunk's bytes scanned.
    static void add_node_marks(MarkCounts& counts, const Node* n)
        requires counts_feeds
    {
        if (n->leaf) {
            add_marks(counts, items_of(n).data(), n->total);
            return;
        }
        const auto& own = static_cast<const Inner*>(n)->marks;
        for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += own[i];
    }

    static std::size_t width(const Node& n) { return n.leaf ? items_of(&n).size() : kids_of(&n).size(); }
    static std::size_t capacity(const Node& n) { return n.leaf ? LeafCap : Fanout; }

    static Ref merged(const Node& a, const Node& b) {
        if (a.leaf) return make_leaf({items_of(&a), items_of(&b)});
        std::vector<Ref> kids(kids_of(&a).begin(), kids_of(&a).end());
        kids.insert(kids.end(), kids_of(&b).begin(), kids_of(&b).end());
        return make_inner(kids);
    }

    // `node` without the n items from pos; null when nothing is left.
    static Ref erase_in(const Ref& node, std::size_t pos, std::size_t n) {
        if (node->leaf) {
            const std::span<const T> old = items_of(node.get());
            if (n == old.size()) return Ref();
            return make_leaf({old.first(pos), old.subspan(pos + n)});
        }
        std::vector<Ref> kids;
        std::vector<std::size_t> touched;  // indexes in `kids` of the nodes rebuilt
        std::size_t s = 0;
        const std::size_t end = pos + n;
        for (const Ref& kid : kids_of(node.get())) {
            const std::size_t e = s + kid->total;
            if (e <= pos || s >= end) {
                kids.push_back(kid);
            } else if (!(pos <= s && e <= end)) {
                const std::size_t from = std::max(pos, s);
                if (Ref rest = erase_in(kid, from - s, std::min(end, e) - from)) {
                    touched.push_back(kids.size());
                    kids.push_back(std::move(rest));
                }
            }
            s = e;
        }
        // A rebuilt node left small joins a neighbour when the two fit in one; untouched
        // neighbours are otherwise left alone, so that they stay shared.
        for (auto t = touched.rbegin(); t != touched.rend(); ++t) {
            const std::size_t i = *t;
            if (i >= kids.size() || width(*kids[i]) >= capacity(*kids[i]) / 4) continue;
            if (i > 0 && width(*kids[i - 1]) + width(*kids[i]) <= capacity(*kids[i])) {
                kids[i - 1] = merged(*kids[i - 1], *kids[i]);
                kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (i + 1 < kids.size() && width(*kids[i]) + width(*kids[i + 1]) <= capacity(*kids[i])) {
                kids[i] = merged(*kids[i], *kids[i + 1]);
                kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            }
        }
        if (kids.empty()) return Ref();
        return make_inner(kids);
    }

    template <class F>
    static Ref update_in(const Node* node, std::size_t i, F& change) {
        if (node->leaf) {  // the copy is changed before anything else holds it
            Ref copy = make_leaf(items_of(node));
            change(items_in(copy.get())[i]);
            sum_items(const_cast<Node*>(copy.get()));
            return copy;
        }
        std::vector<Ref> kids(kids_of(node).begin(), kids_of(node).end());
        std::size_t k = 0;
        while (k + 1 < kids.size() && i >= kids[k]->total) i -= kids[k++]->total;
        kids[k] = update_in(kids[k].get(), i, change);
        return make_inner(kids);
    }

    template <class F>
    static void spans_in(const Node* n, std::size_t from, std::size_t to, F& f) {
        if (n->leaf) {
            f(std::span<const T>(items_of(n).data() + from, to - from));
            return;
        }
        if (from == 0 && to == n->total)  // every kid is read: fetched together
            for (const Ref& kid : kids_of(n)) __builtin_prefetch(kid.get());
        std::size_t s = 0;
        for (const Ref& kid : kids_of(n)) {
            const std::size_t e = s + kid->total;
            if (e > from && s < to) spans_in(kid.get(), std::max(from, s) - s, std::min(to, e) - s, f);
            if (e >= to) return;
            s = e;
        }
    }

    // The chunks are separate blocks of memory: while one is read, the next ones are fetched.
    template <class F>
    static void chunks_in(const Node* n, F& f) {
        if (n->leaf) {
            f(Chunk(n));
            return;
        }
        // The kids are fetched together (a chunk's items start in its node's block).
        const std::span<const Ref> kids = kids_of(n);
        for (const Ref& kid : kids) __builtin_prefetch(kid.get());
        for (const Ref& kid : kids) chunks_in(kid.get(), f);
    }
    static void leaf_nodes(const Node* n, std::vector<const Node*>& out) {
        if (!n) return;
        if (n->leaf) {
            out.push_back(n);
            return;
        }
        for (const Ref& kid : kids_of(n)) leaf_nodes(kid.get(), out);
    }
    static std::size_t height(const Node* n) {
        std::size_t h = 0;
        for (; !n->leaf; ++h) n = kids_of(n).front().get();
        return h;
    }
    // The kids of the inner nodes `level` holds, but for those in `except` (sorted) and all
    // below them.
    static std::vector<const Node*> kids_level(const std::vector<const Node*>& level, std::span<const Node* const> except) {
        std::vector<const Node*> out;
        for (const Node* n : level) {
            if (std::ranges::binary_search(except, n)) continue;
            for (const Ref& kid : kids_of(n)) out.push_back(kid.get());
        }
        return out;
    }
    static std::size_t own_bytes(const Node* n) { return n->leaf ? items_offset + n->room * sizeof(T) : sizeof(Inner); }
    static std::size_t bytes_below(const Node* n) {
        std::size_t bytes = own_bytes(n);
        if (!n->leaf)
            for (const Ref& kid : kids_of(n)) bytes += bytes_below(kid.get());
        return bytes;
    }
};

// ---------------------------------------------------------------------------------------------
// Reading a chunked sequence item by item: a random-access iterator that keeps the chunk it
// stands in, so that a walk costs one lookup per chunk, not per item.

template <class Seq>
class ChunkIterator {
public:
    using value_type = std::remove_cvref_t<decltype(std::declval<const Seq&>()[0])>;
    using difference_type = std::ptrdiff_t;
    using reference = const value_type&;
    using pointer = const value_type*;
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;

    ChunkIterator() = default;
    ChunkIterator(const Seq* seq, std::size_t i) : seq_(seq), i_(i) {}

    reference operator*() const {
        if (i_ < lo_ || i_ >= hi_) {
            const auto [items, start] = seq_->chunk_at(i_);
            data_ = items.data();
            lo_ = start;
            hi_ = start + items.size();
        }
        return data_[i_ - lo_];
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    ChunkIterator& operator++() {
        ++i_;
        return *this;
    }
    ChunkIterator operator++(int) {
        ChunkIterator old = *this;
        ++i_;
        return old;
    }
    ChunkIterator& operator--() {
        --i_;
        return *this;
    }
    ChunkIterator operator--(int) {
        ChunkIterator old = *this;
        --i_;
        return old;
    }
    ChunkIterator& operator+=(difference_type n) {
        i_ = static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
        return *this;
    }
    ChunkIterator& operator-=(difference_type n) { return *this += -n; }
    friend ChunkIterator operator+(ChunkIterator it, difference_type n) { return it += n; }
    friend ChunkIterator operator+(difference_type n, ChunkIterator it) { return it += n; }
    friend ChunkIterator operator-(ChunkIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const ChunkIterator& a, const ChunkIterator& b) {
        return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const ChunkIterator& a, const ChunkIterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const ChunkIterator& a, const ChunkIterator& b) { return a.i_ <=> b.i_; }

    // The position in the sequence.
    std::size_t index() const { return i_; }

private:
    const Seq* seq_ = nullptr;
    std::size_t i_ = 0;
    mutable const value_type* data_ = nullptr;
    mutable std::size_t lo_ = 0;
    mutable std::size_t hi_ = 0;
};

// ---------------------------------------------------------------------------------------------
// `SharedList<T>`: a list in shared chunks, read like a const std::vector (size, [], front,
// back, iteration, ==) and changed through operations that copy only the chunks they write
// to: there is no reference for writing, so that reading a list never unshares it.

template <class T, std::size_t LeafCap = 8>
class SharedList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using const_reference = const T&;
    using const_iterator = ChunkIterator<SharedList>;
    using iterator = const_iterator;
    using Chunks = Chunked<T, LeafCap>;

    SharedList() = default;
    SharedList(std::initializer_list<T> items) : chunks_(std::span<const T>(items.begin(), items.size())) {}
    SharedList(const std::vector<T>& items) : chunks_(std::span<const T>(items)) {}  // NOLINT: reads like a vector
    explicit SharedList(Chunks chunks) : chunks_(std::move(chunks)) {}
    SharedList& operator=(const std::vector<T>& items) {
        chunks_.assign(std::span<const T>(items));
        return *this;
    }
    SharedList& operator=(std::initializer_list<T> items) {
        chunks_.assign(std::span<const T>(items.begin(), items.size()));
        return *this;
    }

    std::size_t size() const { return chunks_.size(); }
    bool empty() const { return chunks_.empty(); }
    const T& operator[](std::size_t i) const { return chunks_[i]; }
    const T& at(std::size_t i) const { return chunks_[i]; }
    const T& front() const { return chunks_[0]; }
    const T& back() const { return chunks_[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    std::pair<std::span<const T>, std::size_t> chunk_at(std::size_t i) const { return chunks_.chunk_at(i); }

    std::vector<T> to_vector() const { return chunks_.to_vector(); }
    std::vector<T> copy(std::size_t from, std::size_t to) const { return chunks_.copy(from, to); }

    // Calls f(std::span<const T>) for the items from..to, one span per chunk, in order.
    template <class F>
    void for_each_span(std::size_t from, std::size_t to, F&& f) const {
        chunks_.for_each_span(from, to, f);
    }
    template <class F>
    void for_each_span(F&& f) const {
        chunks_.for_each_span(f);
    }

    void assign(std::span<const T> items) { chunks_.assign(items); }
    void assign(std::vector<T>&& items) { chunks_.assign(std::move(items)); }
    void assign(std::size_t n, const T& item) { chunks_.assign(std::span<const T>(std::vector<T>(n, item))); }
    void clear() { chunks_ = Chunks(); }
    void push_back(const T& item) { chunks_.push_back(item); }
    void pop_back() { chunks_.erase(size() - 1, 1); }
    // Inserts before `pos` (clamped to the size).
    void insert(std::size_t pos, const T& item) { chunks_.insert(pos, item); }
    void insert(std::size_t pos, std::size_t n, const T& item) {
        if (n > 0) chunks_.insert(pos, std::span<const T>(std::vector<T>(n, item)));
    }
    void insert(std::size_t pos, std::span<const T> items) { chunks_.insert(pos, items); }
    void insert(std::size_t pos, const std::vector<T>& items) { chunks_.insert(pos, std::span<const T>(items)); }
    // Removes `n` items from `pos` (both clamped).
    void erase(std::size_t pos, std::size_t n = 1) { chunks_.erase(pos, n); }
    // The same at iterator positions, as a vector takes them.
    void insert(const_iterator pos, const T& item) { insert(pos.index(), item); }
    void erase(const_iterator pos) { erase(pos.index(), 1); }
    void erase(const_iterator from, const_iterator to) { erase(from.index(), to.index() - from.index()); }
    // Puts `item` in place of item `i` (< size()).
    void set(std::size_t i, T item) {
        chunks_.update(i, [&](T& x) { x = std::move(item); });
    }
    // Changes item `i` (< size()) with change(T&).
    template <class F>
    void update(std::size_t i, F&& change) {
        chunks_.update(i, change);
    }
    // Write access to item `i` (< size()), for code that sets a field or two: the chunk holding
    // it is copied first (with the path to it), so the reference reaches no other holder. It
    // stays valid until the list is next changed.
    T& mut(std::size_t i) {
        chunks_.update(i, [](T&) {});
        const auto [items, start] = chunks_.chunk_at(i);
        return const_cast<T&>(items[i - start]);
    }
    // Cuts the list to `n` items or pads it with default ones.
    void resize(std::size_t n) {
        if (n < size()) chunks_.erase(n, size() - n);
        else if (n > size()) insert(size(), n - size(), T{});
    }
    // Changes the items from..to (clamped) as one vector, which change(std::vector<T>&) may
    // also lengthen or shorten; they are put back in one splice. The items are out of the list
    // while `change` runs, so that a shared handle held by no other copy is found unshared.
    template <class F>
    void edit(std::size_t from, std::size_t to, F&& change) {
        to = std::min(to, size());
        from = std::min(from, to);
        std::vector<T> window = chunks_.copy(from, to);
        chunks_.erase(from, to - from);
        change(window);
        chunks_.insert(from, std::span<const T>(window));
    }
    // Changes every item with change(T&): a whole new list, for the rare edits of all items.
    template <class F>
    void for_each_mut(F&& change) {
        edit(0, size(), [&](std::vector<T>& all) {
            for (T& x : all) change(x);
        });
    }

    // Puts all of `other`'s items before `pos` (clamped), sharing its chunks (Chunked::splice).
    void splice(std::size_t pos, const SharedList& other) { chunks_.splice(pos, other.chunks_); }
    // The items from..to (clamped), sharing the chunks inside the range (Chunked::slice).
    SharedList slice(std::size_t from, std::size_t to) const {
        SharedList out;
        out.chunks_ = chunks_.slice(from, to);
        return out;
    }

    const Chunks& chunks() const { return chunks_; }
    // See Chunked::unshared_bytes.
    std::size_t unshared_bytes(const SharedList* other) const { return chunks_.unshared_bytes(other ? &other->chunks_ : nullptr); }

    friend bool operator==(const SharedList& a, const SharedList& b) { return a.chunks_ == b.chunks_; }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    Chunks chunks_;
};

// ---------------------------------------------------------------------------------------------
// Text: bytes in chunks of at most 512, so that an edit's new chunk stays well under a kilobyte.

inline constexpr std::size_t TEXT_CHUNK = 512;
using TextChunks = Chunked<char, TEXT_CHUNK>;
// Compiled once, in doc/story.cpp, rather than in every file that holds a text.
extern template class Chunked<char, TEXT_CHUNK>;

inline TextChunks text_chunks(std::string_view text) { return TextChunks(std::span<const char>(text.data(), text.size())); }

inline void insert_text(TextChunks& t, std::size_t pos, std::string_view text) {
    t.insert(pos, std::span<const char>(text.data(), text.size()));
}

// Calls f(std::string_view) for the bytes from..to, one view per chunk (whole characters).
template <class F>
void for_each_view(const TextChunks& t, std::size_t from, std::size_t to, F&& f) {
    t.for_each_span(from, to, [&](std::span<const char> s) { f(std::string_view(s.data(), s.size())); });
}

// The bytes from..to as one string.
inline std::string text_of(const TextChunks& t, std::size_t from, std::size_t to) {
    std::string out;
    if (const std::size_t end = std::min(to, t.size()); from < end) out.reserve(end - from);
    for_each_view(t, from, to, [&](std::string_view v) { out += v; });
    return out;
}
inline std::string text_of(const TextChunks& t) { return text_of(t, 0, t.size()); }


// ---------------------------------------------------------------------------------------------
// `StoryText`: the text of a story in chunks, read and edited with the byte offsets and the
// string operations its readers use (size, [], substr, find, ==), and read fast through
// `for_each_view`, one contiguous view per chunk. Copies share their chunks.

class StoryText {
public:
    static constexpr std::size_t npos = std::string::npos;

    StoryText() = default;
    StoryText(std::string_view text) : chunks_(text_chunks(text)) {}  // NOLINT: reads like a string
    // Explicit, so that a plain string given to a function taking either a view or a story's
    // text goes to the view.
    explicit StoryText(const std::string& text) : StoryText(std::string_view(text)) {}
    explicit StoryText(const char* text) : StoryText(std::string_view(text)) {}
    StoryText& operator=(std::string_view text) {
        chunks_ = text_chunks(text);
        return *this;
    }
    StoryText& operator=(const std::string& text) { return *this = std::string_view(text); }
    StoryText& operator=(const char* text) { return *this = std::string_view(text); }

    using value_type = char;
    using const_iterator = ChunkIterator<StoryText>;
    using iterator = const_iterator;

    std::size_t size() const { return chunks_.size(); }
    std::size_t length() const { return chunks_.size(); }
    bool empty() const { return chunks_.empty(); }
    char operator[](std::size_t i) const { return chunks_[i]; }
    char front() const { return chunks_[0]; }
    char back() const { return chunks_[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    std::pair<std::span<const char>, std::size_t> chunk_at(std::size_t i) const { return chunks_.chunk_at(i); }

    // The last byte `c` at or before `from`, or npos.
    std::size_t rfind(char c, std::size_t from = npos) const {
        if (empty()) return npos;
        std::size_t i = std::min(from, size() - 1) + 1;
        while (i > 0) {
            const auto [items, start] = chunks_.chunk_at(i - 1);
            const std::string_view v(items.data(), i - start);
            if (const std::size_t k = v.rfind(c); k != std::string_view::npos) return start + k;
            i = start;
        }
        return npos;
    }
    bool starts_with(std::string_view p) const { return p.size() <= size() && substr(0, p.size()) == p; }
    bool ends_with(std::string_view p) const { return p.size() <= size() && substr(size() - p.size()) == p; }
    bool contains(std::string_view p) const { return find(p) != npos; }
    bool contains(char c) const { return find(c) != npos; }
    void clear() { chunks_ = TextChunks(); }
    void push_back(char c) { insert_text(chunks_, size(), std::string_view(&c, 1)); }
    // See Chunked::unshared_bytes.
    std::size_t unshared_bytes(const StoryText* other) const { return chunks_.unshared_bytes(other ? &other->chunks_ : nullptr); }

    // The bytes from `pos` (clamped), at most `n` of them.
    std::string substr(std::size_t pos = 0, std::size_t n = npos) const {
        pos = std::min(pos, size());
        return text_of(chunks_, pos, pos + std::min(n, size() - pos));
    }
    std::string str() const { return text_of(chunks_); }

    // The first byte `c` at or after `from` and before `to`, or npos.
    std::size_t find(char c, std::size_t from = 0, std::size_t to = npos) const {
        to = std::min(to, size());
        while (from < to) {
            const auto [items, start] = chunks_.chunk_at(from);
            const std::size_t len = std::min(items.size() - (from - start), to - from);
            const std::string_view v(items.data() + (from - start), len);
            if (const std::size_t k = v.find(c); k != std::string_view::npos) return from + k;
            from += len;
        }
        return npos;
    }
    // The first occurrence of `needle` starting at or after `from` and ending by `to`, also
    // across chunk ends; npos when there is none. An empty needle is found at `from` (when
    // within the text).
    std::size_t find(std::string_view needle, std::size_t from = 0, std::size_t to = npos) const {
        to = std::min(to, size());
        if (from > to) return npos;
        if (needle.empty()) return from;
        std::string window;  // the last needle.size() - 1 bytes seen, then the next view
        std::size_t window_start = from;
        while (from < to) {
            const auto [items, start] = chunks_.chunk_at(from);
            const std::size_t len = std::min(items.size() - (from - start), to - from);
            window.append(items.data() + (from - start), len);
            from += len;
            if (const std::size_t k = window.find(needle); k != std::string::npos) return window_start + k;
            const std::size_t keep = std::min(window.size(), needle.size() - 1);
            window_start += window.size() - keep;
            window.erase(0, window.size() - keep);
        }
        return npos;
    }
    // The number of leading bytes this text and `other` have in common. Chunks both hold at the
    // same place are skipped unread, so a text and its edited copy compare in the time of the
    // chunks the edit wrote.
    std::size_t common_prefix(const StoryText& other) const {
        const std::size_t m = std::min(size(), other.size());
        std::size_t p = 0;
        while (p < m) {
            const auto [a, sa] = chunks_.chunk_at(p);
            const auto [b, sb] = other.chunks_.chunk_at(p);
            const char* x = a.data() + (p - sa);
            const char* y = b.data() + (p - sb);
            const std::size_t n = std::min({a.size() - (p - sa), b.size() - (p - sb), m - p});
            std::size_t k = x == y ? n : 0;
            while (k < n && x[k] == y[k]) ++k;
            p += k;
            if (k < n) break;
        }
        return p;
    }
    // The number of trailing bytes in common, at most `limit`; shared chunks skipped likewise.
    std::size_t common_suffix(const StoryText& other, std::size_t limit = npos) const {
        const std::size_t m = std::min({size(), other.size(), limit});
        std::size_t s = 0;
        while (s < m) {
            const std::size_t i = size() - 1 - s;
            const std::size_t j = other.size() - 1 - s;
            const auto [a, sa] = chunks_.chunk_at(i);
            const auto [b, sb] = other.chunks_.chunk_at(j);
            const char* x = a.data() + (i - sa);  // the last bytes not yet compared
            const char* y = b.data() + (j - sb);
            const std::size_t n = std::min({i - sa + 1, j - sb + 1, m - s});
            std::size_t k = x == y ? n : 0;
            while (k < n && *(x - k) == *(y - k)) ++k;
            s += k;
            if (k < n) break;
        }
        return s;
    }

    int compare(std::string_view other) const {
        const std::string mine = str();
        return std::string_view(mine).compare(other);
    }

    void insert(std::size_t pos, std::string_view text) { insert_text(chunks_, pos, text); }
    void erase(std::size_t pos, std::size_t n = npos) { chunks_.erase(pos, n); }    // Puts all of `other` before `pos` (clamped to the size; a character boundary), sharing
    // its chunks: only the chunk holding `pos` is cut.
    void splice(std::size_t pos, const StoryText& other) { chunks_.splice(pos, other.chunks_); }

    void replace(std::size_t pos, std::size_t n, std::string_view text) {
        chunks_.erase(pos, n);
        insert_text(chunks_, pos, text);
    }
    StoryText& operator+=(std::string_view text) {
        insert_text(chunks_, size(), text);
        return *this;
    }
    StoryText& operator+=(const std::string& text) { return *this += std::string_view(text); }
    StoryText& operator+=(const char* text) { return *this += std::string_view(text); }
    StoryText& operator+=(const StoryText& other) {
        std::string joined;
        other.for_each_view([&](std::string_view v) { joined += v; });
        return *this += std::string_view(joined);
    }
    StoryText& operator+=(char c) {
        push_back(c);
        return *this;
    }

    // Calls f(std::string_view) for the bytes from..to, one view per chunk, in order.
    template <class F>
    void for_each_view(std::size_t from, std::size_t to, F&& f) const {
        doc::for_each_view(chunks_, from, to, f);
    }
    template <class F>
    void for_each_view(F&& f) const {
        doc::for_each_view(chunks_, 0, size(), f);
    }

    const TextChunks& chunks() const { return chunks_; }

    friend bool operator==(const StoryText& a, const StoryText& b) { return a.chunks_ == b.chunks_; }
    friend bool operator==(const StoryText& a, const std::string& b) { return a == std::string_view(b); }
    friend bool operator==(const StoryText& a, const char* b) { return a == std::string_view(b); }
    friend bool operator==(const StoryText& a, std::string_view b) {
        if (a.size() != b.size()) return false;
        bool same = true;
        std::size_t at = 0;
        a.for_each_view([&](std::string_view v) {
            same = same && b.substr(at, v.size()) == v;
            at += v.size();
        });
        return same;
    }

private:
    TextChunks chunks_;
};

// A story's text as a JSON value is a string (nlohmann's conversion finds this one by
// argument-dependent lookup, rather than taking the text for an array of bytes).
template <class Json>
void to_json(Json& j, const StoryText& text) {
    j = text.str();
}

// Appends a story's text to a plain string, a chunk at a time.
inline std::string& operator+=(std::string& out, const StoryText& text) {
    out.reserve(out.size() + text.size());
    text.for_each_view([&](std::string_view v) { out += v; });
    return out;
}

// Calls f(std::string_view) for the bytes from..to of a text held whole or in chunks: one call
// for a plain string, one per chunk for a story's text.
template <class F>
void for_each_view(std::string_view text, std::size_t from, std::size_t to, F&& f) {
    to = std::min(to, text.size());
    if (from < to) f(text.substr(from, to - from));
}
template <class F>
void for_each_view(const StoryText& text, std::size_t from, std::size_t to, F&& f) {
    text.for_each_view(from, to, f);
}

}  // namespace brivane::doc
