#pragma once
// `Cow<T>`: a value kept behind a shared, immutable handle. Copying shares the handle, so a
// large record that many holders carry unchanged (the attribute overrides of thousands of
// paragraphs and runs) costs one pointer per holder, and nothing at all while it is empty: an
// empty handle stands for the default-constructed value. `mut()` gives write access, copying
// the value first when another holder has it. It behaves as a value: equality compares the
// values, never the handles.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

// `CowHandle<T>`: the one-pointer handle behind Cow and CowOptional: a block holding the value
// and its holders' count (atomic, as a shared_ptr's), so that a handle costs a pointer where a
// shared_ptr costs two. A document record carries some thirty of them and every undo step
// keeps a copy of that record. Null holds nothing.
template <class T>
class CowHandle {
public:
    CowHandle() = default;
    CowHandle(std::nullptr_t) {}  // NOLINT: reads like a pointer
    CowHandle(const CowHandle& other) noexcept : b_(other.b_) {
        if (b_) b_->holders.fetch_add(1, std::memory_order_relaxed);
    }
    CowHandle(CowHandle&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
    CowHandle& operator=(const CowHandle& other) noexcept {
        CowHandle(other).swap(*this);
        return *this;
    }
    CowHandle& operator=(CowHandle&& other) noexcept {
        CowHandle(std::move(other)).swap(*this);
        return *this;
    }
    ~CowHandle() { release(); }

    template <class... Args>
    static CowHandle make(Args&&... args) {
        CowHandle h;
        h.b_ = new Block(std::forward<Args>(args)...);
        return h;
    }

    T* get() const { return b_ ? &b_->value : nullptr; }
    T& operator*() const { return b_->value; }
    T* operator->() const { return &b_->value; }
    explicit operator bool() const { return b_ != nullptr; }
    // As shared_ptr::use_count: the holders now, a relaxed read.
    long use_count() const { return b_ ? long(b_->holders.load(std::memory_order_relaxed)) : 0; }
    void reset() { CowHandle().swap(*this); }
    void swap(CowHandle& other) noexcept { std::swap(b_, other.b_); }

    friend bool operator==(const CowHandle& a, const CowHandle& b) { return a.b_ == b.b_; }
    friend bool operator==(const CowHandle& a, std::nullptr_t) { return a.b_ == nullptr; }

    // The bytes of one block: its count and its value.
    static constexpr std::size_t block_bytes() { return sizeof(Block); }

private:
    struct Block {
        template <class... Args>
        explicit Block(Args&&... args) : value(std::forward<Args>(args)...) {}
        std::atomic<std::size_t> holders{1};
        T value;
    };

    void release() noexcept {
        // The last holder sees every other holder's accesses before it destroys the value.
        if (b_ && b_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b_;
        b_ = nullptr;
    }

    Block* b_ = nullptr;
};

template <class T>
class Cow {
public:
    Cow() = default;
    Cow(T value) { assign(std::move(value)); }

    const T& get() const { return p_ ? *p_ : empty_value(); }
    operator const T&() const { return get(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    // True when the handle holds nothing, that is the value is the default one (a value
    // assigned equal to the default also leaves the handle empty).
    bool is_default() const { return !p_; }

    // Write access; copies the value first when another holder has it.
    T& mut() {
        if (!p_) {
            p_ = CowHandle<T>::make();
        } else if (p_.use_count() != 1) {
            p_ = CowHandle<T>::make(std::as_const(*p_));
        } else {
            std::atomic_thread_fence(std::memory_order_acquire);  // see make_mut in doc/shared.h
        }
        return *p_;
    }

    void assign(T value) {
        if (value == empty_value()) p_.reset();
        else p_ = CowHandle<T>::make(std::move(value));
    }
    void reset() { p_.reset(); }

    // True when both hold the same value object (no copy was made between them), or both none.
    bool shares(const Cow& other) const { return p_ == other.p_; }
    // The bytes this handle holds that `other` does not share (all of them when `other` is
    // null): the value's block with its handle's share, nothing for the default value. What
    // the value points at is not counted.
    std::size_t unshared_bytes(const Cow* other) const {
        if (!p_ || (other && shares(*other))) return 0;
        return CowHandle<T>::block_bytes();  // the value with its holders' count
    }

    // Two empty handles are equal without a look at the value (the default holds no NaN).
    friend bool operator==(const Cow& a, const Cow& b) {
        if (!a.p_ && !b.p_) return true;
        return a.get() == b.get();
    }
    friend bool operator==(const Cow& a, const T& b) { return a.get() == b; }

private:
    static const T& empty_value() {
        static const T value{};
        return value;
    }

    CowHandle<T> p_;
};

// `CowOptional<T>`: an optional record kept behind a shared handle, read like a const
// std::optional (a test, `*`, `->`, `value_or`), for a large record that a document holds at
// most once and rarely changes (its table of contents, its index). Copying costs one handle;
// `mut()` gives write access to the value (which must be present), copying it first when
// another holder has it.
template <class T>
class CowOptional {
public:
    CowOptional() = default;
    CowOptional(std::nullopt_t) {}  // NOLINT: reads like an optional
    CowOptional(T value) : p_(CowHandle<T>::make(std::move(value))) {}  // NOLINT: reads like an optional
    CowOptional(std::optional<T> value) {  // NOLINT: reads like an optional
        if (value) p_ = CowHandle<T>::make(std::move(*value));
    }

    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *p_; }
    const T* operator->() const { return p_.get(); }
    const T& value() const {
        if (!p_) throw std::bad_optional_access();
        return *p_;
    }
    T value_or(T other) const { return p_ ? *p_ : std::move(other); }
    std::optional<T> optional() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

    // Write access to the present value; copies it first when another holder has it.
    T& mut() {
        if (p_.use_count() != 1) p_ = CowHandle<T>::make(std::as_const(*p_));
        else std::atomic_thread_fence(std::memory_order_acquire);  // see make_mut in doc/shared.h
        return *p_;
    }
    T& emplace(T value = T{}) {
        p_ = CowHandle<T>::make(std::move(value));
        return *p_;
    }
    void reset() { p_.reset(); }

    // True when both hold the same value object (no copy was made between them), or both none.
    bool shares(const CowOptional& other) const { return p_ == other.p_; }
    // As Cow::unshared_bytes: nothing when absent.
    std::size_t unshared_bytes(const CowOptional* other) const {
        if (!p_ || (other && shares(*other))) return 0;
        return CowHandle<T>::block_bytes();
    }

    friend bool operator==(const CowOptional& a, const CowOptional& b) {
        if (a.p_ == b.p_) return true;
        return a.p_ && b.p_ && *a.p_ == *b.p_;
    }
    friend bool operator==(const CowOptional& a, std::nullopt_t) { return !a.p_; }

private:
    CowHandle<T> p_;
};

// `CowList<T>`: a short list kept whole behind one shared handle, for a list that a record's
// copies carry unchanged far more often than they change it (a story's frames: a typed letter
// copies the story, never its thread). Copying costs one handle; it reads like a const
// std::vector, contiguous (size, [], iteration, front, back, a span view, ==); writes go
// through the operations below, which copy the items first when another holder has them. An
// empty list holds nothing.
template <class T>
class CowList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using const_reference = const T&;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    CowList() = default;
    CowList(std::vector<T> items) { items_.assign(std::move(items)); }  // NOLINT: reads like a vector
    CowList(std::initializer_list<T> items) : CowList(std::vector<T>(items)) {}

    const std::vector<T>& vec() const { return items_.get(); }
    operator const std::vector<T>&() const { return items_.get(); }  // NOLINT: reads like a vector
    std::span<const T> span() const { return vec(); }

    std::size_t size() const { return vec().size(); }
    bool empty() const { return vec().empty(); }
    const T& operator[](std::size_t i) const { return vec()[i]; }
    const T& at(std::size_t i) const { return vec().at(i); }
    const T& front() const { return vec().front(); }
    const T& back() const { return vec().back(); }
    const T* data() const { return vec().data(); }
    const_iterator begin() const { return vec().begin(); }
    const_iterator end() const { return vec().end(); }
    const_reverse_iterator rbegin() const { return vec().rbegin(); }
    const_reverse_iterator rend() const { return vec().rend(); }

    // ---- writes

    void push_back(T item) {
        edit([&](std::vector<T>& v) { v.push_back(std::move(item)); });
    }
    // Inserts `items` before position `pos` (clamped to the size).
    void insert(std::size_t pos, std::span<const T> items) {
        if (items.empty()) return;
        edit([&](std::vector<T>& v) {
            v.insert(v.begin() + difference_type(std::min(pos, v.size())), items.begin(), items.end());
        });
    }
    // The same at an iterator position of this list, as a vector takes them.
    void insert(const_iterator pos, const T& item) { insert(index_of(pos), std::span<const T>(&item, 1)); }
    void insert(const_iterator pos, std::initializer_list<T> items) {
        insert(index_of(pos), std::span<const T>(items.begin(), items.size()));
    }
    // Removes every item equal to `item`; the number removed.
    std::size_t erase(const T& item) {
        return erase_if([&](const T& x) { return x == item; });
    }
    // Removes every item for which pred(item) holds; the number removed. Copies nothing when
    // none does.
    template <class Pred>
    std::size_t erase_if(Pred pred) {
        if (std::ranges::none_of(vec(), pred)) return 0;
        std::size_t n = 0;
        edit([&](std::vector<T>& v) { n = std::erase_if(v, pred); });
        return n;
    }
    // Cuts the list to `n` items or pads it with default ones.
    void resize(std::size_t n) {
        if (n != size()) edit([&](std::vector<T>& v) { v.resize(n); });
    }
    void clear() { items_.reset(); }
    // Changes the items with change(std::vector<T>&), on a copy when another holder has them.
    template <class F>
    void edit(F&& change) {
        change(items_.mut());
        if (items_->empty()) items_.reset();
    }
    // The items for writing, copied first when another holder has them: for code that sets a
    // field or two or hands the list to a vector algorithm. The reference (and iterators and
    // references taken before the call) reach no other holder's items only from the call on;
    // it stays valid until the list is next copied, assigned or cleared.
    std::vector<T>& mut() { return items_.mut(); }

    // True when both hold the same items object (no copy was made between them).
    bool shares(const CowList& other) const { return items_.shares(other.items_); }
    // The bytes this list holds that `other` does not share (all of them when `other` is
    // null): the items' block with its handle's share, nothing for an empty list.
    std::size_t unshared_bytes(const CowList* other) const {
        if (items_.is_default() || (other && shares(*other))) return 0;
        return CowHandle<std::vector<T>>::block_bytes() + vec().capacity() * sizeof(T);
    }

    friend bool operator==(const CowList& a, const CowList& b) { return a.shares(b) || a.vec() == b.vec(); }
    friend bool operator==(const CowList& a, const std::vector<T>& b) { return a.vec() == b; }

private:
    std::size_t index_of(const_iterator pos) const { return std::size_t(pos - begin()); }

    Cow<std::vector<T>> items_;
};


// `CowMap<K, V>`: a keyed map kept whole behind one shared handle, for a map that a record's
// copies carry unchanged far more often than they change it (a story's tables: a typed letter
// copies the story, never its tables). Copying costs one handle; it reads like a const
// std::map (find, at, contains, iteration, ==); writes go through the operations below, which
// copy the nodes first when another holder has them. An empty map holds nothing.
template <class K, class V>
class CowMap {
public:
    using Map = std::map<K, V>;
    using key_type = K;
    using mapped_type = V;
    using value_type = typename Map::value_type;
    using size_type = std::size_t;
    using const_iterator = typename Map::const_iterator;
    using iterator = const_iterator;
    using const_reverse_iterator = typename Map::const_reverse_iterator;

    CowMap() = default;
    CowMap(Map items) { items_.assign(std::move(items)); }  // NOLINT: reads like a map
    CowMap(std::initializer_list<value_type> items) : CowMap(Map(items)) {}

    const Map& map() const { return items_.get(); }
    operator const Map&() const { return items_.get(); }  // NOLINT: reads like a map

    std::size_t size() const { return map().size(); }
    bool empty() const { return map().empty(); }
    const_iterator find(const K& key) const { return map().find(key); }
    const V& at(const K& key) const { return map().at(key); }
    std::size_t count(const K& key) const { return map().count(key); }
    bool contains(const K& key) const { return map().contains(key); }
    const_iterator begin() const { return map().begin(); }
    const_iterator end() const { return map().end(); }
    const_reverse_iterator rbegin() const { return map().rbegin(); }
    const_reverse_iterator rend() const { return map().rend(); }

    // ---- writes

    // The value under `key` for writing, a default one added when there is none.
    V& operator[](const K& key) { return items_.mut()[key]; }
    template <class... Args>
    bool emplace(Args&&... args) {
        return items_.mut().emplace(std::forward<Args>(args)...).second;
    }
    bool insert(const value_type& item) { return emplace(item); }
    void insert_or_assign(const K& key, V value) { items_.mut().insert_or_assign(key, std::move(value)); }
    // Removes the entry under `key`; the number removed. Copies nothing when there is none.
    std::size_t erase(const K& key) {
        if (!contains(key)) return 0;
        edit([&](Map& m) { m.erase(key); });
        return 1;
    }
    // Removes every entry for which pred(entry) holds; the number removed. Copies nothing
    // when none does.
    template <class Pred>
    std::size_t erase_if(Pred pred) {
        if (std::ranges::none_of(map(), pred)) return 0;
        std::size_t n = 0;
        edit([&](Map& m) { n = std::erase_if(m, pred); });
        return n;
    }
    void clear() { items_.reset(); }
    // Changes the entries with change(Map&), on a copy when another holder has them.
    template <class F>
    void edit(F&& change) {
        change(items_.mut());
        if (items_->empty()) items_.reset();
    }

    // Calls f(value) with write access to every value, on a copy when another holder has the
    // map; copies nothing when it is empty.
    template <class F>
    void for_each_mut(F&& f) {
        if (empty()) return;
        for (auto& entry : items_.mut()) f(entry.second);
    }

    // Calls change(value) with write access to each value for which need(value) holds; the
    // number changed. Copies the map only when one does, once.
    template <class Need, class F>
    std::size_t update_if(Need need, F change) {
        std::vector<K> keys;
        for (const auto& [key, value] : map())
            if (need(value)) keys.push_back(key);
        for (const K& key : keys) change(items_.mut().find(key)->second);
        return keys.size();
    }

    // True when both hold the same map object (no copy was made between them).
    bool shares(const CowMap& other) const { return items_.shares(other.items_); }
    // The bytes this map holds that `other` does not share (all of them when `other` is null):
    // the map's block with its handle's share and its nodes, nothing for an empty map.
    std::size_t unshared_bytes(const CowMap* other) const {
        if (items_.is_default() || (other && shares(*other))) return 0;
        constexpr std::size_t node = 4 * sizeof(void*);  // a tree node's links and colour
        return CowHandle<Map>::block_bytes() + size() * (node + sizeof(value_type));
    }

    friend bool operator==(const CowMap& a, const CowMap& b) { return a.shares(b) || a.map() == b.map(); }
    friend bool operator==(const CowMap& a, const Map& b) { return a.map() == b; }

private:
    Cow<Map> items_;
};

}  // namespace brivane::doc

namespace brivane::json {

class Sink;

// The JSON form is the value's own; a value read equal to the default keeps the handle empty.
template <class T>
struct Codec<doc::Cow<T>> {
    static Status read(const Value& v, doc::Cow<T>& out, ReadMode m) {
        T value{};
        if (auto st = Codec<T>::read(v, value, m); !st) return st;
        out.assign(std::move(value));
        return {};
    }
    static void write(const doc::Cow<T>& v, Sink& s) { Codec<T>::write(v.get(), s); }
};

// The JSON form of a CowOptional is the optional's: the value, or null.
template <class T>
struct Codec<doc::CowOptional<T>> {
    static Status read(const Value& v, doc::CowOptional<T>& out, ReadMode m) {
        std::optional<T> value;
        if (auto st = Codec<std::optional<T>>::read(v, value, m); !st) return st;
        out = doc::CowOptional<T>(std::move(value));
        return {};
    }
    static void write(const doc::CowOptional<T>& v, Sink& s) {
        if (v) Codec<T>::write(*v, s);
        else Codec<std::optional<T>>::write(std::nullopt, s);
    }
};

// The JSON form of a CowList is the array of its items, as a vector's.
template <class T>
struct Codec<doc::CowList<T>> {
    static Status read(const Value& v, doc::CowList<T>& out, ReadMode m) {
        std::vector<T> items;
        if (auto st = Codec<std::vector<T>>::read(v, items, m); !st) return st;
        out = doc::CowList<T>(std::move(items));
        return {};
    }
    static void write(const doc::CowList<T>& v, Sink& s) { Codec<std::vector<T>>::write(v.vec(), s); }
};

// The JSON form of a CowMap is the object of its entries, as a map's.
template <class K, class V>
struct Codec<doc::CowMap<K, V>> {
    static Status read(const Value& v, doc::CowMap<K, V>& out, ReadMode m) {
        std::map<K, V> items;
        if (auto st = Codec<std::map<K, V>>::read(v, items, m); !st) return st;
        out = doc::CowMap<K, V>(std::move(items));
        return {};
    }
    static void write(const doc::CowMap<K, V>& v, Sink& s) { Codec<std::map<K, V>>::write(v.map(), s); }
};

}  // namespace brivane::json
