/*
 * Implements the dictionary and writes objects as PDF syntax. serialize runs a Serializer that
 * picks one token overload by the kind of value, and arrays and dictionaries call back into write
 * for their contents. The after_regular_ flag passes from token to token and decides where a space
 * is needed. A failure travels up through the false results, and serialize then cuts the output
 * back.
 */
#include "pdf/writer/object.h"

#include "pdf/writer/syntax.h"

namespace brivane::pdf::writer {

Dict::Dict(std::initializer_list<DictEntry> entries) {
    // Goes through set, so a key listed twice keeps its first position and takes the last value.
    for (const auto& e : entries) set(e.key, e.value);
}

Dict& Dict::set(std::string_view key, Object value) {
    for (auto& e : entries_) {
        if (e.key == key) {
            e.value = std::move(value);
            return *this;
        }
    }
    entries_.push_back({std::string(key), std::move(value)});
    return *this;
}

// The pointer goes stale when a later set adds an entry, since the vector may move.
const Object* Dict::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.key == key) return &e.value;
    return nullptr;
}

// Order counts: the same entries added in a different order compare unequal.
bool Dict::operator==(const Dict& other) const { return entries_ == other.entries_; }

Array rect_array(double x0, double y0, double x1, double y1) { return Array{x0, y0, x1, y1}; }

namespace {

// Writes tokens, putting a space only between two that would otherwise merge: a token ending in
// a regular character followed by one starting with a regular character.
class Serializer {
public:
    explicit Serializer(std::string& out) : out_(out) {}

    bool write(const Object& o) {
        return std::visit([this](const auto& v) { return token(v); }, o.value());
    }

private:
    // Called only by tokens that start with a regular character. Names, strings, arrays and
    // dictionaries open with a delimiter and need no space: 1, true and /X in an array give [1
    // true/X].
    void regular_start() {
        if (after_regular_) out_.push_back(' ');
    }
    bool token(const Null&) {
        regular_start();
        out_.append("null");
        after_regular_ = true;
        return true;
    }
    bool token(bool b) {
        regular_start();
        out_.append(b ? "true" : "false");
        after_regular_ = true;
        return true;
    }
    bool token(std::int64_t i) {
        regular_start();
        append_int(out_, i);
        after_regular_ = true;
        return true;
    }
    bool token(float f) {
        regular_start();
        after_regular_ = true;
        return append_real(out_, f);
    }
    bool token(const Name& n) {
        after_regular_ = true;  // even "/" alone: a following regular token would extend it
        return append_name(out_, n.bytes);
    }
    // Closing brackets are delimiters, so the next token can follow directly.
    bool token(const String& s) {
        if (s.hex) append_hex(out_, s.bytes);
        else append_literal(out_, s.bytes);
        after_regular_ = false;
        return true;
    }
    bool token(const Text& t) {
        append_text_string(out_, t.utf8);
        after_regular_ = false;
        return true;
    }
    bool token(const Ref& r) {
        regular_start();
        append_int(out_, r.num);
        out_.append(" 0 R");
        after_regular_ = true;
        return true;
    }
    bool token(const Array& a) {
        out_.push_back('[');
        after_regular_ = false;
        for (const auto& item : a)
            if (!write(item)) return false;
        out_.push_back(']');
        after_regular_ = false;
        return true;
    }
    bool token(const Dict& d) {
        out_.append("<<");
        after_regular_ = false;
        for (const auto& e : d.entries()) {
            if (!token(Name{e.key}) || !write(e.value)) return false;
        }
        out_.append(">>");
        after_regular_ = false;
        return true;
    }

    std::string& out_;
    bool after_regular_ = false;
};

}  // namespace

bool serialize(std::string& out, const Object& object) {
    // Text already in the buffer is kept on failure. It is not looked at either, so a caller
    // appending after a regular character has to add the separator.
    const std::size_t mark = out.size();
    Serializer s(out);
    if (s.write(object)) return true;
    out.resize(mark);
    return false;
}

Dict transparency_group(bool isolated, GroupSpace space) {
    Dict g{{"Type", name("Group")}, {"S", name("Transparency")}};
    // Set between S and CS because entries are written in the order they are added.
    if (isolated) g.set("I", true);
    g.set("CS", name(space == GroupSpace::DeviceGray ? "DeviceGray" : "DeviceRGB"));
    return g;
}

}  // namespace brivane::pdf::writer
