#pragma once
// The interface's temporary memory: values of any type kept by widget id between frames (a
// field's edit text, a tooltip's hover start, a scroll area's last height, a texture). Nothing
// of it persists: it lives as long as the process.

#include <any>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace brivane::ui::kit {

// A memory key: a toolkit id in one canvas pane, or a global key made from texts.
struct MemoryKey {
    std::uint64_t value = 0;
    bool operator==(const MemoryKey&) const = default;
};

// The key of a toolkit id (ImGuiID) in a pane: the id with the pane's byte above it.
MemoryKey pane_key(std::uint32_t imgui_id, std::uint8_t pane = 0);
// A global key from a tuple of texts ("theme", "tokens"): the same texts give the same key in
// every run; keys from texts never equal pane keys.
MemoryKey text_key(std::initializer_list<std::string_view> parts);

struct MemoryKeyHash {
    std::size_t operator()(MemoryKey k) const { return std::hash<std::uint64_t>{}(k.value); }
};

class IdMemory {
public:
    // The value under the key when it holds a T; none when absent or of another type.
    template <class T>
    T* get(MemoryKey key) {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T>
    const T* get(MemoryKey key) const {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The value under the key, made from `fallback` when absent or of another type.
    template <class T>
    T& get_or(MemoryKey key, T fallback) {
        std::any& slot = values_[key];
        if (T* v = std::any_cast<T>(&slot)) return *v;
        slot = std::move(fallback);
        return *std::any_cast<T>(&slot);
    }
    template <class T>
    void set(MemoryKey key, T value) {
        values_[key] = std::move(value);
    }
    bool contains(MemoryKey key) const { return values_.contains(key); }
    void remove(MemoryKey key) { values_.erase(key); }
    // Drops every value of type T (textures, kept as shared handles, when the theme or the scale
// changes); how many.
    template <class T>
    std::size_t evict_all() {
        return std::erase_if(values_, [](const auto& entry) { return entry.second.type() == typeid(T); });
    }
    void clear() { values_.clear(); }
    std::size_t size() const { return values_.size(); }

private:
    std::unordered_map<MemoryKey, std::any, MemoryKeyHash> values_;
};

// The interface's one memory, used on the interface thread.
IdMemory& memory();

}  // namespace brivane::ui::kit
