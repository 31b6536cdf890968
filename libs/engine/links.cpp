/*
 * Returns the build's address macros, in the field order of Links.
 */
#include "engine/links.h"

namespace brivane::engine::links {

Links all() { return {BRIVANE_LINK_WEBSITE, BRIVANE_LINK_APP_PAGE, BRIVANE_LINK_GITHUB}; }

}  // namespace brivane::engine::links
