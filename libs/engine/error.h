#pragma once
// `EngineError`: the error of every engine operation, with the fixed texts that the interface
// shows and automation clients receive ("unknown command `x`", "no active document").

#include <algorithm>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace brivane::doc {
class DocError;
}

namespace brivane::engine {

// A text with values in it, kept as its English template ("no page {}") and the values that
// fill it, so that the interface translates the template before it fills it. The values are data
// (file, swatch and style names, ids), shown as they are, but for two forms the interface shows in
// its own language: a decimal number ("4.5", "4,5" in French) and a system's message ("No such
// file or directory"), which it translates. A name to be typed as it stands (a parameter's key,
// a command's id) is code: never told as a field's label, never translated.
// The template's placeholders are plain "{}".
struct Said {
    enum class Form : std::uint8_t { Data, Decimal, Text, Code };

    std::string key;
    std::vector<std::string> args;
    // One form per value, or none at all when every value is data.
    std::vector<Form> forms;

    Said() = default;
    Said(std::string k, std::vector<std::string> a = {}, std::vector<Form> f = {})
        : key(std::move(k)), args(std::move(a)), forms(std::move(f)) {}

    // The English text: the template filled.
    std::string text() const;
    // The form of value `i`.
    Form form(std::size_t i) const { return i < forms.size() ? forms[i] : Form::Data; }
    // Equal when they say the same: the forms tell only how the interface shows a value.
    bool operator==(const Said& o) const { return key == o.key && args == o.args; }
};

// A decimal value in a said text, with `digits` after the point (-1: the shortest form that reads
// back the same). The English text writes it with a point; the interface in its own way.
struct Decimal {
    double value = 0.0;
    int digits = -1;
};
inline Decimal decimal(double value, int digits = -1) { return {value, digits}; }

// A system's message in English ("Permission denied"): the interface shows it translated.
struct SystemText {
    std::string text;
};

// A name to be typed as it stands ("bleed", "file.new"): the interface shows it as given.
struct CodeText {
    std::string text;
};

// "{path}: {the system's message}" for a failed file operation (`err` an errno value, or an error
// code's message).
Said file_failure(std::string_view path, int err);
Said file_failure(std::string_view path, const std::error_code& ec);

namespace said_detail {
template <class T>
std::string text_of(const T& value) {
    return fmt::format("{}", value);
}
std::string text_of(const Decimal& value);
inline std::string text_of(const SystemText& value) { return value.text; }
inline std::string text_of(const CodeText& value) { return value.text; }
template <class T>
constexpr Said::Form form_of() {
    if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, Decimal>) return Said::Form::Decimal;
    else if constexpr (std::is_same_v<T, SystemText>) return Said::Form::Text;
    else if constexpr (std::is_same_v<T, CodeText>) return Said::Form::Code;
    else return Said::Form::Data;
}
}  // namespace said_detail

// The values are kept as text, so the template is checked against texts: a "{:.1f}" does not
// build (give `decimal(x, 1)`). A floating-point value is a decimal in its shortest form.
template <class>
using SaidText = const std::string&;
template <class... Args>
Said said(fmt::format_string<SaidText<Args>...> key, const Args&... args) {
    const fmt::string_view text = key;
    std::vector<Said::Form> forms{said_detail::form_of<Args>()...};
    if (std::ranges::all_of(forms, [](Said::Form f) { return f == Said::Form::Data; })) forms.clear();
    return Said(std::string(text.data(), text.size()), {said_detail::text_of(args)...}, std::move(forms));
}

// A document-model error as a template and its values: an id's or a page's, a message's own,
// or a message made whole as the sentence it is.
Said doc_said(const doc::DocError& e);

class EngineError {
public:
    enum class Kind : std::uint8_t { UnknownCommand, Unavailable, BadParams, NoDocument, Doc, Internal };

    static EngineError unknown_command(std::string id) { return {Kind::UnknownCommand, std::move(id), std::string()}; }
    static EngineError unavailable(std::string id, std::string reason) {
        return {Kind::Unavailable, std::move(id), std::move(reason)};
    }
    static EngineError unavailable(std::string id, Said reason) {
        return {Kind::Unavailable, std::move(id), std::move(reason)};
    }
    static EngineError bad_params(std::string id, std::string message) {
        return {Kind::BadParams, std::move(id), std::move(message)};
    }
    static EngineError bad_params(std::string id, Said message) {
        return {Kind::BadParams, std::move(id), std::move(message)};
    }
    static EngineError no_document() { return {Kind::NoDocument, {}, std::string()}; }
    static EngineError doc(std::string text) { return {Kind::Doc, {}, std::move(text)}; }
    static EngineError doc(Said text) { return {Kind::Doc, {}, std::move(text)}; }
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
    // The detail as it was made: its template and values, or, for one made as a text, that text
    // as the whole sentence it is.
    Said detail_said() const;
    // The fixed text of the kind.
    std::string message() const;
    // The same error told for people, as the interface shows it: no command names and no fixed
    // openings ("Nothing to redo" for `edit.redo`'s "nothing to redo"): `as_sentence(message())`.
    std::string sentence() const;
    // The sentence as a template and its values: what the interface translates, then fills.
    // Its text is `sentence()`, but for a capital the values keep (a template that begins with
    // a value is left as it is). An error made without values has none, and its key is the
    // sentence itself, not a template. A story, item, frame or layer named by its identifier (or
    // missing unnamed) is told as what is gone ("This text is no longer in the document"), a page
    // by its number from 1; the message keeps the identifier for scripts.
    Said reason() const;
    // The message as a template and its values: the kind's fixed text around the detail's
    // template, for a caller that tells it inside a text of its own. Its text is `message()`.
    Said said_message() const;

    // Errors are equal when they say the same: a template kept beside the text does not count.
    bool operator==(const EngineError& o) const {
        return kind_ == o.kind_ && command_ == o.command_ && detail_ == o.detail_;
    }

private:
    EngineError(Kind k, std::string command, std::string detail)
        : kind_(k), command_(std::move(command)), detail_(std::move(detail)) {}
    EngineError(Kind k, std::string command, Said detail)
        : kind_(k),
          command_(std::move(command)),
          detail_(detail.text()),
          key_(std::move(detail.key)),
          args_(std::move(detail.args)),
          forms_(std::move(detail.forms)) {}
    // The fixed text of the kind around `detail`.
    std::string message_with(const std::string& detail) const;

    Kind kind_;
    std::string command_;
    std::string detail_;
    // The detail's template and values, for a detail made from one; else empty.
    std::string key_;
    std::vector<std::string> args_;
    std::vector<Said::Form> forms_;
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
