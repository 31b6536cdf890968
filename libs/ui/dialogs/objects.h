#pragma once
// The dialogs that create an object or set up a frame or a tool: Rectangle ("frameSize"), Polygon
// Settings ("polygonSettings"), Text Frame Options ("textFrameOptions"), Create Table
// ("insertTable") and Generate QR Code ("qrCode"). Their bodies are labelled text fields in grids
// and run nothing; OK reads the fields back with the dialog's readers (a field that does not
// read takes the stated default) and runs one command. A failed command puts the dialog back
// with its error in "status" (`kept_on_failure`).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::doc {
struct Document;
}
namespace brivane::engine {
struct DocState;
}
namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// One content field of a QR code type: the dialog's key and its English label.
struct QrField {
    std::string_view key;
    std::string_view label;
};
// A QR code type: the value stored in "type", its English label and its content fields.
struct QrType {
    std::string_view value;
    std::string_view label;
    std::span<const QrField> fields;
};
// The five types in the drop-down's order.
std::span<const QrType> qr_types();
// The type a "type" text names; any other text names the web address ("url").
const QrType& qr_type(std::string_view value);

// Where a QR code goes when nothing is selected: the spread holding document page `page`
// (counted from 0 over the spreads) and that page's left edge in the spread; a page beyond the
// last is the first page of spread 0.
struct QrPlace {
    std::uint64_t spread = 0;
    double x = 0;
};
QrPlace qr_place(const doc::Document& doc, std::uint64_t page);

// The commands' parameters.
json::Value frame_size_args(const Dialog& dialog);        // "frame.create"
json::Value polygon_settings_args(const Dialog& dialog);  // "tool.polygonSettings"
json::Value text_frame_options_args(const Dialog& dialog);  // "object.textFrameOptions"
json::Value insert_table_args(const Dialog& dialog);      // "table.insert"
// "object.qrCode": every field as it is; with a document that has nothing selected, also a
// 144-point square 36 points in from the top left of `page` ("rect") and its "spread".
json::Value qr_code_args(const Dialog& dialog, const engine::DocState* state, std::optional<std::uint64_t> page);

Confirmed confirm_frame_size(BrivaneApp& app, const Dialog& dialog);
Confirmed confirm_polygon_settings(BrivaneApp& app, const Dialog& dialog);
Confirmed confirm_text_frame_options(BrivaneApp& app, const Dialog& dialog);
Confirmed confirm_insert_table(BrivaneApp& app, const Dialog& dialog);
Confirmed confirm_qr_code(BrivaneApp& app, const Dialog& dialog);

// Text Frame Options filled from the first selected text frame (its columns, gutter, top inset
// and vertical justification, lengths in the document's horizontal unit), so that OK keeps what
// the frame has; the dialog's defaults when no text frame is selected.
Dialog text_frame_options_dialog(const BrivaneApp& app);
// Opens it, replacing any open dialog: the one opener of the menu, the tools panel, the task bar
// and the Properties panel's "Options" button.
void open_text_frame_options(BrivaneApp& app);

// The bodies.
void frame_size(BrivaneApp& app, Dialog& dialog);
void polygon_settings(BrivaneApp& app, Dialog& dialog);
void text_frame_options(BrivaneApp& app, Dialog& dialog);
void insert_table(BrivaneApp& app, Dialog& dialog);
void qr_code(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
