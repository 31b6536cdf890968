#pragma once
// Writers. A `Sink` receives a value as a stream of events; codecs write records into it in
// declaration order. `TextSink` makes the file text (two-space indentation, keys as written) or
// compact text; `TreeSink` builds a value tree, whose objects keep keys in byte order, for
// command results. A 32-bit float reaches the tree widened exactly (0.3f becomes
// 0.30000001192092896) and reaches text in its own shortest form (0.3).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace brivane::json {

class Sink {
public:
    virtual ~Sink() = default;
    virtual void null() = 0;
    virtual void boolean(bool v) = 0;
    virtual void integer(int64_t v) = 0;
    virtual void uinteger(uint64_t v) = 0;
    virtual void f64(double v) = 0;
    virtual void f32(float v) = 0;
    virtual void string(std::string_view v) = 0;
    // One string given in pieces (a text held in chunks), written as string() writes them
    // joined; the pieces are whole characters.
    virtual void string_pieces(std::span<const std::string_view> pieces);
    virtual void begin_object() = 0;
    virtual void key(std::string_view k) = 0;
    virtual void end_object() = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;
    // Writes a whole value tree (arbitrary JSON kept as it is, such as a parameter blob).
    virtual void value(const Value& v);
};

class TextSink final : public Sink {
public:
    enum class Style { pretty, compact };
    explicit TextSink(Style style = Style::pretty) : style_(style) {}

    void null() override;
    void boolean(bool v) override;
    void integer(int64_t v) override;
    void uinteger(uint64_t v) override;
    void f64(double v) override;
    void f32(float v) override;
    void string(std::string_view v) override;
    void string_pieces(std::span<const std::string_view> pieces) override;
    void begin_object() override;
    void key(std::string_view k) override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;

    // The text, or an error when a number that is not finite or text that is not UTF-8 was
    // written, or arrays and objects nested deeper than the reader takes (MAX_DEPTH): such a
    // file could not be read back.
    Result<std::string> finish() &&;
    // The text as written, a non-finite number standing as null.
    std::string take_text() && { return std::move(out_); }

private:
    void before_value();
    void newline_indent();
    void open(char c);
    void close(char c);

    Style style_;
    std::string out_;
    struct Level {
        bool first = true;
    };
    std::vector<Level> levels_;
    bool after_key_ = false;
    bool non_finite_ = false;
    bool invalid_text_ = false;
    bool too_deep_ = false;
};

class TreeSink final : public Sink {
public:
    TreeSink();
    ~TreeSink() override;

    void null() override;
    void boolean(bool v) override;
    void integer(int64_t v) override;
    void uinteger(uint64_t v) override;
    void f64(double v) override;
    void f32(float v) override;
    void string(std::string_view v) override;
    void begin_object() override;
    void key(std::string_view k) override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;
    void value(const Value& v) override;

    Value take() &&;

private:
    Value& slot();

    std::unique_ptr<Value> root_;
    std::vector<Value*> stack_;
    std::string pending_key_;
    bool has_root_ = false;
};

// Writes a string with JSON escapes (quotes included) onto `out`.
void append_quoted(std::string& out, std::string_view s);

// Text of a value tree; objects in their byte order. A non-finite number is written as null.
std::string to_compact(const Value& v);
std::string to_pretty(const Value& v);

}  // namespace brivane::json
