#pragma once
// The name an object goes by where the person sees it: its own name, the first words of its
// story, or its kind ("<rectangle>"), as the Layers panel lists it, and with its page.

#include <cstddef>
#include <string>
#include <string_view>

namespace brivane::doc {

struct Document;
struct Item;

// Object labels keep at most this many characters of their story.
inline constexpr std::size_t EXCERPT_CHARS = 24;

// The label of an object: its name, else a kind in angle brackets ("<image>", "<group>",
// "<rectangle>", "<ellipse>", "<polygon>", "<line>", "<path>"), and for a text frame the first
// words of its story ("<a few words…>"; "<text frame>" when it has no words or no story).
std::string item_label(const Document& document, const Item& item);
// The excerpt of a story text as `item_label` shows it: private-use and control characters taken
// for spaces, words joined by single spaces, whole words within 24 characters (a longer first
// word cut), "…" when that is not all of the text; empty when the text has no words.
std::string excerpt(std::string_view text);
// The label with the page the object lies on, as warnings name it: "«Badge» (page 3)" (a name
// in guillemets), "<rectangle> (page 1)"; the label alone for an object on no document page.
std::string item_on_page(const Document& document, const Item& item);

}  // namespace brivane::doc
