#pragma once
// The mark characters as text, for building stories in tests.

#include <string>

#include "doc/story.h"

namespace brivane::doc::testing {

inline const std::string TM(mark_text(TABLE_MARK));
inline const std::string FN(mark_text(FOOTNOTE_MARK));
inline const std::string AN(mark_text(ANCHOR_MARK));
inline const std::string XR(mark_text(XREF_MARK));
inline const std::string IX(mark_text(INDEX_MARK));
inline const std::string OB(mark_text(OBJECT_MARK));
inline const std::string EN(mark_text(ENDNOTE_MARK));
inline const std::string ED(mark_text(EDITORIAL_MARK));

}  // namespace brivane::doc::testing
