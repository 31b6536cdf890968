#pragma once
// The Media panel: the selected video or sound frame's playback settings and its poster (the
// picture print and PDF show in its place). Everything is read from the engine every frame.

#include <string>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

void media(BrivaneApp& app);

// The panel's header for a "media.get" answer: the kind and the file's name joined by " — "
// (each empty when not text).
std::string media_header(const json::Value& media);

}  // namespace brivane::ui::panels::interactive
