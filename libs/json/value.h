#pragma once
// The JSON value tree, the reader's error type and the messages every record reader shares.
//
// Values are nlohmann::json trees: objects keep their keys in byte order, which is also the
// order in which command results list them. Readers report failures as `Error`, whose message
// texts follow one fixed wording ("missing field `kind`", "invalid type: null, expected f64").

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace brivane::json {

using Value = nlohmann::json;

class Error {
public:
    Error() = default;
    explicit Error(std::string text) : text_(std::move(text)) {}
    const std::string& message() const { return text_; }
    bool operator==(const Error&) const = default;

private:
    std::string text_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }

// How a value is being read. `buffered` is the variation used where a reader first gathers the
// members of an object and reads a part of them afterwards (a run's overrides, the variants of
// an internally tagged record): enumerations also take {"name": {}}, a tag may be given by its
// position, and an over-long array names the expected element count.
struct ReadMode {
    bool buffered = false;
};

// Describes a found value for messages: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe(const Value& v);

// A found value given by its description ("map", "unit variant") rather than as a value.
struct Found {
    std::string_view text;
};

// The shared message texts.
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
Error invalid_type(const Value& found, std::string_view expected);
Error invalid_type(Found found, std::string_view expected);
Error invalid_value(const Value& found, std::string_view expected);
Error invalid_value(Found found, std::string_view expected);
Error invalid_length(uint64_t length, std::string_view expected);
Error unknown_variant(std::string_view name, std::span<const std::string_view> names);
Error unknown_field(std::string_view key, std::span<const std::string_view> names);
// "one of `a`, `b`" / "`a` or `b`" / "`a`": the list part of the unknown-variant message.
std::string expected_list(std::span<const std::string_view> names);

// Number texts. `format_f64`/`format_f32` are the writers' shortest forms that read back to the
// same value ("0.2", "1.0", "1e16", "1e-7"); `display_f64` is the plain decimal form used in
// messages ("floating point `0.0000001`").
std::string format_f64(double v);
std::string format_f32(float v);
std::string display_f64(double v);

}  // namespace brivane::json
