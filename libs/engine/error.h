#pragma once
// `EngineError`: the error of every engine operation, with the fixed texts that the interface
// shows and automation clients receive ("unknown command `x`", "no active document").

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace brivane::doc {
class DocError;
}

namespace brivane::engine {

class EngineError {
public:
    enum class Kind : std::uint8_t { UnknownCommand, Unavailable, BadParams, NoDocument, Doc, Internal };

    static EngineError unknown_command(std::string id) { return {Kind::UnknownCommand, std::move(id), {}}; }
    static EngineError unavailable(std::string id, std::string reason) {
        return {Kind::Unavailable, std::move(id), std::move(reason)};
    }
    static EngineError bad_params(std::string id, std::string message) {
        return {Kind::BadParams, std::move(id), std::move(message)};
    }
    static EngineError no_document() { return {Kind::NoDocument, {}, {}}; }
    static EngineError doc(std::string text) { return {Kind::Doc, {}, std::move(text)}; }
    static EngineError internal(std::string id, std::string message) {
        return {Kind::Internal, std::move(id), std::move(message)};
    }
    // A document-model error passed on unchanged: `Doc` with its display text.
    static EngineError from(const doc::DocError& e);
    EngineError(const doc::DocError& e) : EngineError(from(e)) {}

    Kind kind() const { return kind_; }
    // The command id, for the kinds that carry one.
    const std::string& command() const { return command_; }
    // The reason, message or text, for the kinds that carry one.
    const std::string& detail() const { return detail_; }
    // The fixed text of the kind.
    std::string message() const;
    // The same error told for people, as the interface shows it: no command names and no fixed
    // openings ("Nothing to redo" for `edit.redo`'s "nothing to redo"): `as_sentence(message())`.
    std::string sentence() const;

    bool operator==(const EngineError&) const = default;

private:
    EngineError(Kind k, std::string command, std::string detail)
        : kind_(k), command_(std::move(command)), detail_(std::move(detail)) {}

    Kind kind_;
    std::string command_;
    std::string detail_;
};

inline std::string to_string(const EngineError& e) { return e.message(); }

// A text that holds engine error messages (passed on as text, perhaps after a prefix of the
// caller's), told for people: each fixed opening that names a command ("command `x` is not
// available right now: ", "invalid parameters for `x`: ", "internal error in `x` …: ") is left
// out or said in words, and what follows an opening the text began with begins with a capital.
// "unknown command `x`", which only automation can cause, stays as it is.
std::string told(std::string_view text);
// `told`, and a text that begins with a plain lower-case word ("select a frame") begins with a
// capital; a first word with other signs (a file name, "lp:") is left as it is.
std::string as_sentence(std::string_view text);

template <class T>
using EngineResult = std::expected<T, EngineError>;

}  // namespace brivane::engine
