#pragma once
// Guidance around the exchange with InDesign, which goes through IDML packages only: the
// refusal of an InDesign document file, the notices after an IDML file was opened or written,
// the step-by-step guide window and the start screen's card. Texts in English or French by the
// interface language, chosen here rather than looked up in the translation table.

#include <string_view>

namespace brivane::ui {

class BrivaneApp;

namespace indesign {

// Whether the name (ASCII case ignored) ends with ".indd", ".indt" or ".indb".
bool is_indd(std::string_view name);
// Refuses an InDesign document file: the message naming its file becomes the status text and
// the guide's notice, and the guide opens.
void refuse_indd(BrivaneApp& app, std::string_view path);
// After an IDML file was opened: the status text asks the user to check what may not carry over.
void after_import(BrivaneApp& app);
// After an IDML file was written to `path`: the status text says how to open it in InDesign.
void after_export(BrivaneApp& app, std::string_view path);
// The guide's modal id.
inline constexpr const char* GUIDE_MODAL = "indesign-guide";
// Draws the guide while it is open: a modal over a dimmed backdrop with the notice, when there
// is one, above the steps. Close and Escape close it and drop the notice; its Open button does
// the same, then runs "app.openIdml".
void show(BrivaneApp& app);
// The start screen's card: what to do with an InDesign project, with buttons to open an IDML
// file and to open the guide (without a notice).
void start_block(BrivaneApp& app);

}  // namespace indesign
}  // namespace brivane::ui
