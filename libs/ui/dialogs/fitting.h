#pragma once
// Frame Fitting Options ("fittingOptions"): automatic fitting, the fitting mode, the reference
// point the content is aligned from (a 3 × 3 grid, index 0 top left to 8 bottom right, 4 the
// centre) and the crop of each side, typed as lengths. OK runs "object.fittingOptions".

#include <cstdint>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// The reference point the grid shows: "align" as a number held to 0..255 and truncated, 4 when
// it is not a number. An index above 8 fills no cell.
std::uint8_t align_index(const Dialog& dialog);

// "object.fittingOptions": {"autoFit", "fitting", "align" (whole, at least 0, 4 when not a
// number), "crop": [top, left, bottom, right]}, each side a typed length whose bare numbers are
// points (0 when it does not read or is not a text).
json::Value fitting_options_args(const Dialog& dialog);
Confirmed confirm_fitting_options(BrivaneApp& app, const Dialog& dialog);

void fitting_options(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
