#pragma once
// The interface's own state, apart from documents and the engine: 53 settings kept in "ui.json"
// (read once at start, written once at exit) and the members that live only while the program
// runs. Every part of the interface reads it directly; the interface actions change it.
//
// "ui.json" is read strictly: one JSON object (or an array of the values in declaration order)
// and nothing after it but white space; a repeated key, a wrong type, an unknown enumeration
// name, an integer outside 0..255 or a pair that is not two elements refuse the whole file.
// Missing keys take their defaults and unknown keys are skipped. It is written with the 53 keys
// in declaration order, two-space indentation, 32-bit numbers in their shortest form with ".0".

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color/cms.h"
#include "color/proof.h"
#include "geom/units.h"
#include "json/fields.h"
#include "json/value.h"
#include "render/renderer.h"
#include "ui/dialogs/dialog.h"
#include "ui/theme.h"

namespace brivane::ui {

// The canvas's screen mode; in "presentation" the window shows no bars, tabs or panels.
enum class ScreenMode : std::uint8_t { normal, preview, bleed, slug, presentation };

// What the status text is: a note of what was done, which stays until another text replaces it;
// a refusal or a cancellation, which the next success clears.
enum class StatusKind : std::uint8_t { Note, Refusal, Cancel };
BV_ENUM_NAMES(ScreenMode, "normal", "preview", "bleed", "slug", "presentation")

// Lists of pairs written as two-element arrays: [name, text] and [panel id, [x, y]].
struct PairsCodec;

// A panel in its own window, with the window's top-left corner.
using FloatingPanel = std::pair<std::string, std::array<float, 2>>;
// A script of the Scripts panel: its name and its text in the engine's script form.
using Script = std::pair<std::string, std::string>;

// A named arrangement of bars and panels. Every key may be missing on reading.
struct SavedWorkspace {
    std::string name;
    bool controlBar = false;
    bool taskBar = false;
    bool toolsDoubleColumn = false;
    std::string dockTab;
    bool dockExpanded = false;
    std::optional<std::string> openPanel;
    std::vector<FloatingPanel> floating;

    static constexpr auto json_fields() {
        using S = SavedWorkspace;
        return json::fields<S>("SavedWorkspace", BV_FIELD(S, name), BV_FIELD(S, controlBar), BV_FIELD(S, taskBar),
                               BV_FIELD(S, toolsDoubleColumn), BV_FIELD(S, dockTab), BV_FIELD(S, dockExpanded),
                               BV_FIELD(S, openPanel), json::field_via<PairsCodec>("floating", &S::floating));
    }
    bool operator==(const SavedWorkspace&) const = default;
};

// A saved printer profile of the bleed and printer-template dialog. Every key may be missing.
struct PrinterProfile {
    std::string name;
    double trimWidth = 0;
    double trimHeight = 0;
    double bleed = 0;
    bool noSpine = false;      // no bleed on the spine side
    bool singlePages = false;  // bleed on all four sides of every page
    double safe = 0;           // the safe margin
    double minPpi = 0;         // the lowest acceptable image resolution

    static constexpr auto json_fields() {
        using S = PrinterProfile;
        return json::fields<S>("PrinterProfile", BV_FIELD(S, name), BV_FIELD(S, trimWidth), BV_FIELD(S, trimHeight),
                               BV_FIELD(S, bleed), BV_FIELD(S, noSpine), BV_FIELD(S, singlePages), BV_FIELD(S, safe),
                               BV_FIELD(S, minPpi));
    }
    bool operator==(const PrinterProfile&) const = default;
};

// The scripts a fresh installation carries: "Number the pages" and "Two-column grid".
std::vector<Script> default_scripts();

struct UiState {
    // ---- kept in ui.json, in this order
    theme::Brightness brightness = theme::Brightness::Dark;
    ScreenMode screenMode = ScreenMode::normal;
    bool frameEdges = true;
    bool rulers = true;
    bool guides = true;
    bool baselineGrid = false;
    bool documentGrid = false;
    bool textThreads = false;
    bool hiddenCharacters = false;
    bool taggedFrames = false;
    std::vector<std::string> hiddenMenuItems;  // "menu path/label", untranslated
    bool showFullMenus = false;
    std::vector<Script> scripts = default_scripts();
    bool tagMarkers = false;
    // 0: panels shown; 1: every panel hidden, the tools panel too; 2: all but the tools panel.
    std::uint8_t hiddenPanels = 0;
    std::optional<color::ColorSettings> colorSettings;
    bool proofColors = false;
    color::ProofSetup proofSetup;
    bool dynamicSpelling = false;
    float storyEditorSize = 14;
    std::string language = "fr";  // empty: English; any other text: French
    std::string flattener;        // "high", "medium", "low" or none
    render::DisplayQuality displayQuality = render::DisplayQuality::High;
    float uiScale = 1;
    bool richBlack = false;
    bool overprintPreview = false;
    std::map<std::string, std::string> shortcuts;  // command id → shortcut text ("" for none)
    bool controlBar = false;
    bool toolsDoubleColumn = false;
    std::string dockTab = "properties";
    std::optional<std::string> openPanel;
    std::vector<FloatingPanel> floating;
    bool dockExpanded = true;
    geom::Unit units = geom::Unit::millimeters;
    std::string workspace = "Essentials";
    std::vector<SavedWorkspace> customWorkspaces;
    std::uint8_t refPoint = 0;  // 3 × 3 grid from the top left: 0 top left, 4 centre, 8 bottom right
    std::string alignTo = "selection";
    std::uint8_t textStyleTab = 0;
    bool guidesLocked = false;
    bool smartGuides = true;
    bool snapToGuides = true;
    bool snapToDocumentGrid = false;
    bool alignEdges = true;
    bool alignCenters = true;
    bool smartDimensions = true;
    bool smartSpacing = true;
    double snapZone = 4;
    bool taskBar = true;
    bool about = false;
    std::vector<std::string> pendingUrls;            // handed to the browser on the next frame
    std::map<std::string, std::string> imageEditors;  // lower-case extension → application
    std::vector<PrinterProfile> printerProfiles;      // ascending by name

    // ---- runtime only
    std::optional<std::uint8_t> tool_flyout;  // the tool group whose flyout is open
    std::string status_text;
    StatusKind status_kind = StatusKind::Note;
    std::vector<std::string> status_details;  // the full list behind the text (an export's warnings)
    std::optional<std::string> idml_notice;
    std::optional<Dialog> open_dialog;
    std::optional<std::string> palette_query;  // present while the palette is open
    std::optional<std::uint64_t> story_editor;  // the story the story editor shows
    std::optional<float> ink_limit;            // the separations preview's total-ink warning
    std::optional<std::uint8_t> separation_plate;
    bool flattener_preview = false;
    bool idml_guide_open = false;
    int about_tab = 0;

    static UiState default_() { return {}; }

    // The text of ui.json. Never fails for a state that entered through the reader or the
    // interface (finite numbers, UTF-8 text); a number that is not finite is written as null.
    std::string to_text() const;
    // The value form: the same 53 keys, in byte order.
    json::Value to_value() const;
    // From the bytes of ui.json; the error names the fault and its place.
    static json::Result<UiState> from_bytes(std::string_view bytes);

    static constexpr auto json_fields() {
        using S = UiState;
        return json::fields<S>(
            "UiState", BV_FIELD(S, brightness), BV_FIELD(S, screenMode), BV_FIELD(S, frameEdges), BV_FIELD(S, rulers),
            BV_FIELD(S, guides), BV_FIELD(S, baselineGrid), BV_FIELD(S, documentGrid), BV_FIELD(S, textThreads),
            BV_FIELD(S, hiddenCharacters), BV_FIELD(S, taggedFrames), BV_FIELD(S, hiddenMenuItems),
            BV_FIELD(S, showFullMenus), json::field_via<PairsCodec>("scripts", &S::scripts), BV_FIELD(S, tagMarkers),
            BV_FIELD(S, hiddenPanels), BV_FIELD(S, colorSettings), BV_FIELD(S, proofColors), BV_FIELD(S, proofSetup),
            BV_FIELD(S, dynamicSpelling), BV_FIELD(S, storyEditorSize), BV_FIELD(S, language), BV_FIELD(S, flattener),
            BV_FIELD(S, displayQuality), BV_FIELD(S, uiScale), BV_FIELD(S, richBlack), BV_FIELD(S, overprintPreview),
            BV_FIELD(S, shortcuts), BV_FIELD(S, controlBar), BV_FIELD(S, toolsDoubleColumn), BV_FIELD(S, dockTab),
            BV_FIELD(S, openPanel), json::field_via<PairsCodec>("floating", &S::floating), BV_FIELD(S, dockExpanded),
            BV_FIELD(S, units), BV_FIELD(S, workspace), BV_FIELD(S, customWorkspaces), BV_FIELD(S, refPoint),
            BV_FIELD(S, alignTo), BV_FIELD(S, textStyleTab), BV_FIELD(S, guidesLocked), BV_FIELD(S, smartGuides),
            BV_FIELD(S, snapToGuides), BV_FIELD(S, snapToDocumentGrid), BV_FIELD(S, alignEdges),
            BV_FIELD(S, alignCenters), BV_FIELD(S, smartDimensions), BV_FIELD(S, smartSpacing), BV_FIELD(S, snapZone),
            BV_FIELD(S, taskBar), BV_FIELD(S, about), BV_FIELD(S, pendingUrls), BV_FIELD(S, imageEditors),
            BV_FIELD(S, printerProfiles));
    }
    bool operator==(const UiState&) const = default;
};

// The number of keys ui.json holds.
inline constexpr std::size_t UI_STATE_KEYS = 53;

}  // namespace brivane::ui

namespace brivane::json {

// Compiled once, in ui/ui_state.cpp.
extern template struct Codec<ui::SavedWorkspace>;
extern template struct Codec<ui::PrinterProfile>;
extern template struct Codec<ui::UiState>;

}  // namespace brivane::json
