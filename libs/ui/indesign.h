#pragma once
// Guidance around the exchange with InDesign, which goes through IDML packages only: the
// refusal of an InDesign document file, and the notice after an IDML file was opened. Texts in
// English or French by the interface language, chosen here.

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
// Draws the guide while it is open (its window comes with the menus' guidance).
void show(BrivaneApp& app);

}  // namespace indesign
}  // namespace brivane::ui
