#pragma once
// PDF objects as values: null, booleans, integers, reals (single precision, as the exports hand
// them over), names, strings, references, arrays and dictionaries whose keys keep the order in
// which the code adds them (never sorted: later passes find entries by their exact bytes).
// `serialize` writes them in compact syntax: a space only where two tokens would merge.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brivane::pdf::writer {

// An indirect reference "N 0 R"; generation is always 0.
struct Ref {
    std::uint32_t num = 0;
    bool operator==(const Ref&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};

// A name by its bytes, without the slash and unescaped.
struct Name {
    std::string bytes;
    bool operator==(const Name&) const = default;
};

// A string by its bytes; `hex` writes <..> instead of (..).
struct String {
    std::string bytes;
    bool hex = false;
    bool operator==(const String&) const = default;
};

// A text string given as UTF-8 (titles, alternative text, outline entries): written as an ASCII
// literal or as UTF-16BE with a byte-order mark.
struct Text {
    std::string utf8;
    bool operator==(const Text&) const = default;
};

class Object;
using Array = std::vector<Object>;
struct DictEntry;

// A dictionary: keys in insertion order; setting a key again replaces its value in place.
class Dict {
public:
    Dict() = default;
    Dict(std::initializer_list<DictEntry> entries);

    Dict& set(std::string_view key, Object value);
    const Object* find(std::string_view key) const;
    bool empty() const;
    std::size_t size() const;
    const std::vector<DictEntry>& entries() const { return entries_; }
    bool operator==(const Dict&) const;

private:
    std::vector<DictEntry> entries_;
};

class Object {
public:
    using Value = std::variant<Null, bool, std::int64_t, float, Name, String, Text, Ref, Array, Dict>;

    Object() = default;
    Object(Null);
    Object(const char*) = delete;  // a name, a string or a text: say which
    Object(bool b);
    Object(int i);
    Object(unsigned i);
    Object(long i);
    Object(unsigned long i);
    Object(long long i);
    Object(unsigned long long i);
    // Reals are narrowed to single precision here, at the call.
    Object(float f);
    Object(double d);
    Object(Name n);
    Object(String s);
    Object(Text t);
    Object(Ref r);
    Object(Array a);
    Object(Dict d);

    const Value& value() const { return v_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&v_);
    }
    bool operator==(const Object&) const = default;

private:
    Value v_;
};

struct DictEntry {
    std::string key;
    Object value;
    bool operator==(const DictEntry&) const = default;
};

// Defined here, where every kind an object may hold is complete.
inline Object::Object(Null) {}
inline Object::Object(bool b) : v_(b) {}
inline Object::Object(int i) : v_(std::int64_t{i}) {}
inline Object::Object(unsigned i) : v_(std::int64_t{i}) {}
inline Object::Object(long i) : v_(std::int64_t{i}) {}
inline Object::Object(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
inline Object::Object(long long i) : v_(std::int64_t{i}) {}
inline Object::Object(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
inline Object::Object(float f) : v_(f) {}
inline Object::Object(double d) : v_(static_cast<float>(d)) {}
inline Object::Object(Name n) : v_(std::move(n)) {}
inline Object::Object(String s) : v_(std::move(s)) {}
inline Object::Object(Text t) : v_(std::move(t)) {}
inline Object::Object(Ref r) : v_(r) {}
inline Object::Object(Array a) : v_(std::move(a)) {}
inline Object::Object(Dict d) : v_(std::move(d)) {}
inline bool Dict::empty() const { return entries_.empty(); }
inline std::size_t Dict::size() const { return entries_.size(); }

// Shorthands for the common kinds.
inline Name name(std::string_view n) { return Name{std::string(n)}; }
inline String literal(std::string_view s) { return String{std::string(s), false}; }
inline String hex_string(std::string_view s) { return String{std::string(s), true}; }
inline Text text(std::string_view s) { return Text{std::string(s)}; }
// [x0 y0 x1 y1] of four reals.
Array rect_array(double x0, double y0, double x1, double y1);

// Appends an object in compact syntax. Returns false, leaving `out` as it was, when the object
// holds something PDF cannot (a non-finite real, a NUL byte in a name).
[[nodiscard]] bool serialize(std::string& out, const Object& object);

// The transparency-group entry of a form XObject or soft mask, exactly as later passes over the
// finished bytes expect it: <</Type/Group/S/Transparency/I true/CS/DeviceRGB>>, without /I true
// when not isolated, and /CS/DeviceGray for luminosity masks.
enum class GroupSpace : std::uint8_t { DeviceRGB, DeviceGray };
Dict transparency_group(bool isolated, GroupSpace space = GroupSpace::DeviceRGB);

}  // namespace brivane::pdf::writer
