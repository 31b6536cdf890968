#include "json/parse.h"

#include <iterator>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace brivane::json {

namespace {

// Walks the text and tells the handler how far the lexer has read, so that the strict reader
// can place a duplicate key.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    const char** reached = nullptr;

    const char& operator*() const { return *p; }
    CountingIterator& operator++() {
        ++p;
        *reached = p;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p == o.p; }
};

// The reader's error in our words. The library's text is "[json.exception.parse_error.101] parse
// error at line L, column C: what" or "[json.exception.out_of_range.406] number overflow parsing
// '1e999'"; we keep "what", drop the library's prefix and place the error ourselves.
std::string error_text(const nlohmann::detail::exception& ex) {
    if (dynamic_cast<const nlohmann::detail::out_of_range*>(&ex)) return "number out of range";
    std::string what = ex.what();
    if (auto colon = what.find(": "); colon != std::string::npos) return what.substr(colon + 2);
    if (auto bracket = what.find("] "); what.starts_with("[json.exception.") && bracket != std::string::npos)
        return what.substr(bracket + 2);
    return what;
}

class TreeBuilder {
public:
    TreeBuilder(std::string_view text, const char* const* reached, bool strict)
        : text_(text), reached_(reached), strict_(strict) {}

    bool null() { return put(Value(nullptr)); }
    bool boolean(bool v) { return put(Value(v)); }
    bool number_integer(int64_t v) { return put(Value(v)); }
    bool number_unsigned(uint64_t v) { return put(Value(v)); }
    bool number_float(double v, const std::string&) { return put(Value(v)); }
    bool string(std::string& v) { return put(Value(std::move(v))); }
    bool binary(Value::binary_t&) { return put(Value()); }

    bool start_object(std::size_t) { return open(Value::object()); }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool key(std::string& k) {
        if (strict_ && stack_.back()->contains(k)) {
            error_ = duplicate_field(k).message() + position_suffix(text_, offset() - 1);
            return false;
        }
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = error_text(ex) + position_suffix(text_, position == 0 ? 0 : position - 1);
        return false;
    }

    Value root;
    std::string error_;

private:
    size_t offset() const { return static_cast<size_t>(*reached_ - text_.data()); }

    Value* place(Value v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Value& top = *stack_.back();
        if (top.is_object()) {
            Value& slot = top[key_];
            slot = std::move(v);
            return &slot;
        }
        top.push_back(std::move(v));
        return &top.back();
    }
    bool put(Value v) {
        place(std::move(v));
        return true;
    }
    bool open(Value v) {
        if (static_cast<int>(stack_.size()) >= MAX_DEPTH) {
            error_ = "recursion limit exceeded" + position_suffix(text_, offset() == 0 ? 0 : offset() - 1);
            return false;
        }
        stack_.push_back(place(std::move(v)));
        return true;
    }

    std::string_view text_;
    const char* const* reached_;
    bool strict_;
    std::vector<Value*> stack_;
    std::string key_;
};

Result<Value> parse_text(std::string_view text, bool strict) {
    const char* reached = text.data();
    TreeBuilder builder(text, &reached, strict);
    CountingIterator first{text.data(), &reached};
    CountingIterator last{text.data() + text.size(), &reached};
    const bool ok = Value::sax_parse(first, last, &builder, nlohmann::detail::input_format_t::json, true, false);
    if (!ok) {
        if (builder.error_.empty()) builder.error_ = "invalid JSON" + position_suffix(text, text.size());
        return fail(std::move(builder.error_));
    }
    // The library's lexer takes a NUL byte for the end of a C string. The text is read whole, by
    // its length: a NUL after the value is trailing text like any other (inside a value the
    // lexer has refused it already).
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        return fail("syntax error while parsing value - unexpected NUL byte; expected end of input" +
                    position_suffix(text, nul));
    return std::move(builder.root);
}

}  // namespace

std::string position_suffix(std::string_view text, size_t offset) {
    if (offset > text.size()) offset = text.size();
    size_t line = 1, column = 0;
    for (size_t i = 0; i < offset + 1 && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return fmt::format(" at line {} column {}", line, column);
}

Result<Value> parse(std::string_view text) { return parse_text(text, false); }
Result<Value> parse_strict(std::string_view text) { return parse_text(text, true); }

}  // namespace brivane::json
