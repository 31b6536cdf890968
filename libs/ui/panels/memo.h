#pragma once
// What the shared panel functions keep between calls (private to the panels): a value worked out
// at most once a frame however many panels ask, and again only when its key changes; and the
// frameless name button their lists share.

#include <optional>
#include <string_view>
#include <utility>

#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"

namespace brivane::ui::panels::detail {

// The toolkit's frame count; -1 outside a frame (every call then compares the key).
int frame_count();

template <class Key, class V>
struct Memo {
    int frame = -1;
    std::optional<Key> key;
    V value{};
};

// The value under `slot`: the one kept when it was made in this frame, or when `key()` still
// equals the key it was made under; else `make()`, kept with its key.
template <class Key, class V, class KeyFn, class Make>
const V& once_a_frame(kit::MemoryKey slot, KeyFn&& key, Make&& make) {
    const int frame = frame_count();
    {
        Memo<Key, V>& m = kit::memory().get_or(slot, Memo<Key, V>{});
        if (m.key && frame >= 0 && m.frame == frame) return m.value;
    }
    Key now = key();
    {
        Memo<Key, V>& m = kit::memory().get_or(slot, Memo<Key, V>{});
        if (m.key && *m.key == now) {
            m.frame = frame;
            return m.value;
        }
    }
    // Made before the slot is looked up again: making may use the memory too.
    V made = make();
    Memo<Key, V>& m = kit::memory().get_or(slot, Memo<Key, V>{});
    m.frame = frame;
    m.key = std::move(now);
    m.value = std::move(made);
    return m.value;
}

// A frameless button `width` × `height` showing `text` as it is (names are never translated),
// filled with the selection colour when `selected` and the hover colour while hovered; logged as
// a "menuItem" under `text`. Its id comes from `text` within the current id scope.
kit::Response name_button(std::string_view text, bool selected, float width, float height = 20);

// One line of a name (a layer, an object, a script), laid out as it is: never translated,
// right-to-left runs in visual order.
kit::GalleyRef name_text(std::string_view text, float size, kit::Rgba colour);

}  // namespace brivane::ui::panels::detail
