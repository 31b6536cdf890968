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

    bool operator==(const EngineError&) const = default;

private:
    EngineError(Kind k, std::string command, std::string detail)
        : kind_(k), command_(std::move(command)), detail_(std::move(detail)) {}

    Kind kind_;
    std::string command_;
    std::string detail_;
};

inline std::string to_string(const EngineError& e) { return e.message(); }

template <class T>
using EngineResult = std::expected<T, EngineError>;

}  // namespace brivane::engine
