#pragma once
// Base64 as file bytes travel in command parameters and results: the package layer's, on one
// line (see pkg/base64.h).

#include "pkg/base64.h"

namespace brivane::format {

using pkg::base64_decode;
using pkg::base64_encode;

}  // namespace brivane::format
