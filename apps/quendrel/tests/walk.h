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

// The last frame's widgets once two looks in a row agree.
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

// ---- context menus and submenus (walk_menus.cpp)
namespace quendrel_test::walk {

// Runs a tool (xdotool) on the test's display: whether it exited with 0, and what it printed.
using Tool = std::function<std::pair<bool, std::string>(const std::string&)>;

// A popup menu opened as a user opens it: a real click of `button` (3: the secondary one) on the
// widget `key` (of `kind`, when given), with `panel` shown first (a docked tab or a flyout), or on
// a point of the canvas: "text", "rectangle" or "image" (the fixture's frames), "page" (empty
// page) or "pasteboard".
struct MenuStop {
    std::string name{};
    std::string panel{}, kind{}, key{}, canvas{};
    int button = 3;
    bool always = true;    // false: its widget is drawn only when needed
    bool submenus = true;  // false: its submenus are another stop's, walked there
    // The first item of this kind ("text frame", "rectangle", "image", "group"), selected as an
    // object before the click, so that the task bar shows its controls for it; empty: the
    // selection is left as it is.
    std::string select{};
};

// What the menu stops need beside `fixture`'s document: a group of two rectangles, a placed image
// (written in `folder`), a swatch of the user's in a colour group, a paragraph and a character
// style, a condition.
void menu_fixture(Program& app, const std::string& folder);

// The context menus of the canvas and of the panels' rows, the panels' own menus and the menus of
// the bars.
std::vector<MenuStop> menu_stops();

// Resizes the window and switches the language, then, with real X input, opens each menu of the
// menu bar and each menu stop and, when `submenus`, rests the pointer on each submenu's title in
// turn, nested ones too; Escape closes each. `look` gets where it is ("menu Type › Insert Special
// Character") and the settled widgets while it is open. A menu that does not open is a failure.
void every_menu(Program& app, const Tool& tool, std::array<double, 2> size, const std::string& language, bool submenus,
                const std::function<void(const std::string&, const Value&)>& look);

}  // namespace quendrel_test::walk

// ---- What a stop shows only on hover or once opened
namespace quendrel_test::walk {

// What one hover or one opened list showed: the control's kind and key, and the widgets the
// tooltip or the list added (the tooltip's texts; the list's items).
struct Shown {
    std::string what;  // "tooltip" or "list"
    std::string control;
    Value widgets;
    std::string fault{};  // what went wrong: a click that opened no list, a list Escape left open
};

// Hovers, by a direct pointer move, each control of `widgets` (a stop's settled widgets) that has
// a tooltip, and opens with a click each closed drop-down, closing its list again with Escape;
// `look` gets what each showed. A control in `seen` (by its id and key) is passed over and each
// looked at joins it, so that controls the stops share are looked at once. Tooltips show without
// a hover delay meanwhile.
void every_tooltip_and_list(Program& app, const Value& widgets, std::vector<std::string>& seen,
                            const std::function<void(const Shown&)>& look);

}  // namespace quendrel_test::walk
