// A walk over the interface for the window tests: every docked tab, every panel of the icon
// column as a flyout, and every dialog, each opened as a user opens it and looked at once its
// widgets (the test switch's widget log) have settled. A test gives what it checks at each stop.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "program.h"

namespace quendrel_test::walk {

// One place of the interface the walk opens.
struct Stop {
    std::string kind;  // "tab", "flyout", "dialog", "picker", "question" or "about"
    // The panel id; a dialog's id, with ":" and the section when it has one; the menu command that
    // opens a picker or asks the question; the About window's tab.
    std::string id;
    std::string name() const { return kind + " " + id; }
};

// The stops in walk order: the three tabs, the icon column's panels, the dialogs (those with
// sections once per section), the in-window file dialog (the program must find no outside picker
// that runs), the question before a changed document closes, the About window's tabs and the
// menus' command forms.
std::vector<Stop> stops();

// A document for the stops to show something of, made in the running program: two pages, a text
// frame holding text with the caret in it, a rectangle and a placed image, the text frame selected.
void fixture(Program& app);

// The last frame's widgets once two looks in a row agree (at most about five seconds).
Value settled(Program& app);

// Opens `stop` and answers its settled widgets; null when it did not open.
Value open(Program& app, const Stop& stop);
// Closes what `open` opened.
void close(Program& app, const Stop& stop);

// Resizes the window and switches the language, then opens, looks at and closes every stop in
// turn. `look` gets each stop's widgets; a stop that did not open is a failure of the test.
void every_stop(Program& app, std::array<double, 2> size, const std::string& language,
                const std::function<void(const Stop&, const Value&)>& look);

}  // namespace quendrel_test::walk
