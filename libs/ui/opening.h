#pragma once
// Opening a document file as a person does it (File › Open, a drop on the window, the command
// line, the Book panel): a file open already is brought forward and the status says so; one that
// another running copy of the program holds open is asked about first, "{file} is open in another
// copy of the program …", with Open Read-Only, Open Anyway and Cancel. Automation's road (the
// engine's `file.open`, the control server's `app.open`) answers at once in words instead.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>

#include "json/value.h"

namespace brivane::ui {

class BrivaneApp;

// The question before opening a file another copy holds.
struct OpenQuestion {
    std::string path;
    std::string text;  // the question, translated
};

namespace opening {

inline constexpr std::string_view READ_ONLY = "Open Read-Only";
inline constexpr std::string_view ANYWAY = "Open Anyway";

// Opens the document file at `path` (`file.open`), asking first when another copy holds it: null
// while the question is asked, else the command's result.
std::expected<json::Value, std::string> open_document(BrivaneApp& app, const std::string& path);

enum class Answer : std::uint8_t { ReadOnly, Anyway, Cancel };
void answer(BrivaneApp& app, Answer answer);

// What the opening of a file says once it is done: already open, or opened read-only.
void tell_opened(BrivaneApp& app, const json::Value& args, const json::Value& result);

// The question asked, as shown; empty when none is.
std::string question(const BrivaneApp& app);

// Draws the question while one is asked, once a frame.
void show(BrivaneApp& app);

}  // namespace opening

}  // namespace brivane::ui
