// The system font folders: on Linux, the folders fontconfig's configuration names.

#include "fonts/fontdb.h"

#include <fontconfig/fontconfig.h>

namespace brivane::fonts {

std::vector<std::filesystem::path> system_font_dirs() {
    std::vector<std::filesystem::path> dirs;
    FcConfig* config = FcConfigCreate();
    if (!config) return dirs;
    if (FcConfigParseAndLoad(config, nullptr, FcTrue)) {
        if (FcStrList* list = FcConfigGetFontDirs(config)) {
            while (FcChar8* dir = FcStrListNext(list)) dirs.emplace_back(reinterpret_cast<const char*>(dir));
            FcStrListDone(list);
        }
    }
    FcConfigDestroy(config);
    return dirs;
}

}  // namespace brivane::fonts
