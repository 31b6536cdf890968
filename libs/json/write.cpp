/*
 * Turns a stream of write events into JSON text or into a value tree. Sink::value replays an
 * existing tree as such events, which is how to_compact and to_pretty work. TextSink runs
 * before_value ahead of each value and key to place commas and indentation, and remembers problems
 * in flags that finish reports at the end. TreeSink asks slot where the next value belongs and
 * keeps a stack of the open containers. In both, a key must come before its member's value, and
 * each begin needs its matching end.
 */
#include "json/write.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/parse.h"
#include "json/utf8.h"

namespace brivane::json {

// Calls itself for elements and members, so the call depth grows with the nesting of v. Object
// members go out as a key followed at once by its value, the order both sinks rely on.
void Sink::value(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: null(); break;
        case Value::value_t::boolean: boolean(v.get<bool>()); break;
        case Value::value_t::number_integer: integer(v.get<int64_t>()); break;
        case Value::value_t::number_unsigned: uinteger(v.get<uint64_t>()); break;
        case Value::value_t::number_float: f64(v.get<double>()); break;
        case Value::value_t::string: string(v.get_ref<const std::string&>()); break;
        case Value::value_t::array:
            begin_array();
            for (const Value& e : v) value(e);
            end_array();
            break;
        case Value::value_t::object:
            begin_object();
            for (auto it = v.begin(); it != v.end(); ++it) {
                key(it.key());
                value(it.value());
            }
            end_object();
            break;
        // Binary and discarded values have no JSON form and go out as null.
        default: null(); break;
    }
}

namespace write {

// `s` with JSON escapes, without the quotes.
void append_escaped(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    // Start of the bytes not yet copied. Unescaped stretches are appended in one go when an escape
    // or the end is reached.
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Bytes from 0x80 up pass unchanged, so UTF-8 characters stay whole.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(s.data() + run, s.size() - run);
}

}  // namespace write

void append_quoted(std::string& out, std::string_view s) {
    out += '"';
    write::append_escaped(out, s);
    out += '"';
}

void Sink::string_pieces(std::span<const std::string_view> pieces) {
    std::string joined;
    for (std::string_view p : pieces) joined += p;
    string(joined);
}

// ---- TextSink

void TextSink::newline_indent() {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
}

void TextSink::before_value() {
    // The key has already placed the comma and the indentation for this member, so its value only
    // clears the flag and follows on the same line.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.first) out_ += ',';
    level.first = false;
    if (style_ == Style::pretty) newline_indent();
}

void TextSink::open(char c) {
    // Must run before the new level is pushed, because the comma and the indentation belong to the
    // enclosing container.
    before_value();
    out_ += c;
    levels_.push_back({});
    // Only a flag is set and writing goes on, so take_text still returns the whole text while
    // finish refuses it.
    if (levels_.size() > static_cast<size_t>(MAX_DEPTH)) too_deep_ = true;
}

void TextSink::close(char c) {
    // Read before the pop discards it. An empty container closes on the same line, as [] or {}.
    // The pop then makes newline_indent align the closing bracket with the line that opened it.
    const bool empty = levels_.back().first;
    levels_.pop_back();
    if (!empty && style_ == Style::pretty) newline_indent();
    out_ += c;
}

void TextSink::null() {
    before_value();
    out_ += "null";
}
void TextSink::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}
void TextSink::integer(int64_t v) {
    before_value();
    // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
    // room and its error code needs no test.
    char buf[24];
    out_.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}
void TextSink::uinteger(uint64_t v) {
    before_value();
    char buf[24];
    out_.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}
void TextSink::f64(double v) {
    before_value();
    if (!std::isfinite(v)) {
        non_finite_ = true;
        out_ += "null";
        return;
    }
    out_ += format_f64(v);
}
void TextSink::f32(float v) {
    before_value();
    if (!std::isfinite(v)) {
        non_finite_ = true;
        out_ += "null";
        return;
    }
    out_ += format_f32(v);
}
void TextSink::string(std::string_view v) {
    before_value();
    if (!utf8::valid(v)) invalid_text_ = true;
    append_quoted(out_, v);
}
void TextSink::string_pieces(std::span<const std::string_view> pieces) {
    before_value();
    size_t total = 0;
    for (std::string_view p : pieces) total += p.size();
    out_.reserve(out_.size() + total + 2);
    out_ += '"';
    for (std::string_view p : pieces) {
        // Testing each piece alone is enough because no character is split between two pieces.
        if (!utf8::valid(p)) invalid_text_ = true;
        write::append_escaped(out_, p);
    }
    out_ += '"';
}
void TextSink::begin_object() { open('{'); }
void TextSink::key(std::string_view k) {
    before_value();
    if (!utf8::valid(k)) invalid_text_ = true;
    append_quoted(out_, k);
    out_ += style_ == Style::pretty ? ": " : ":";
    // Set after before_value, which would otherwise take the key for a member's value and leave
    // out its comma and indentation.
    after_key_ = true;
}
void TextSink::end_object() { close('}'); }
void TextSink::begin_array() { open('['); }
void TextSink::end_array() { close(']'); }

// Reports one problem even when several flags are set, in the order tested here. The text is moved
// out, so the sink is spent afterwards.
Result<std::string> TextSink::finish() && {
    if (non_finite_) return fail("cannot write a number that is not finite");
    if (invalid_text_) return fail("cannot write text that is not valid UTF-8");
    if (too_deep_) return fail(fmt::format("cannot write nesting deeper than {} levels", MAX_DEPTH));
    return std::move(out_);
}

// ---- TreeSink

TreeSink::TreeSink() : root_(std::make_unique<Value>()) {}
// Defined here, where nlohmann::json is complete. The header only has its forward declaration, and
// deleting root_ needs the full type.
TreeSink::~TreeSink() = default;

// Gives the place for the next value: the root, the member named by the last key, or a new array
// element. The pointers in stack_ stay valid because only the innermost open container grows; its
// parents gain nothing until it is closed and popped.
Value& TreeSink::slot() {
    if (stack_.empty()) {
        has_root_ = true;
        return *root_;
    }
    Value& top = *stack_.back();
    // A repeated key finds the existing member, so the later value replaces the earlier one.
    if (top.is_object()) return top[pending_key_];
    top.push_back(nullptr);
    return top.back();
}

void TreeSink::null() { slot() = nullptr; }
void TreeSink::boolean(bool v) { slot() = v; }
void TreeSink::integer(int64_t v) { slot() = v; }
void TreeSink::uinteger(uint64_t v) { slot() = v; }
void TreeSink::f64(double v) {
    if (std::isfinite(v)) slot() = v;
    else slot() = nullptr;
}
void TreeSink::f32(float v) { f64(static_cast<double>(v)); }
void TreeSink::string(std::string_view v) { slot() = std::string(v); }
void TreeSink::begin_object() {
    // Called once and kept by reference, since in an array each call to slot appends another
    // element.
    Value& s = slot();
    s = Value::object();
    stack_.push_back(&s);
}
// Held until the next slot call. A nested object may overwrite it, as its own place in the parent
// is taken by then.
void TreeSink::key(std::string_view k) { pending_key_.assign(k); }
void TreeSink::end_object() { stack_.pop_back(); }
void TreeSink::begin_array() {
    Value& s = slot();
    s = Value::array();
    stack_.push_back(&s);
}
void TreeSink::end_array() { stack_.pop_back(); }
// Copies the tree in a single assignment, without the event walk of Sink::value.
void TreeSink::value(const Value& v) { slot() = v; }

// Yields null when nothing was written, as root_ starts out as a default Value.
Value TreeSink::take() && { return std::move(*root_); }

// Uses take_text rather than finish, so there is no error to pass on to the caller.
std::string to_compact(const Value& v) {
    TextSink sink(TextSink::Style::compact);
    sink.value(v);
    return std::move(sink).take_text();
}

std::string to_pretty(const Value& v) {
    TextSink sink(TextSink::Style::pretty);
    sink.value(v);
    return std::move(sink).take_text();
}

}  // namespace brivane::json
