#pragma once
// Several fuzz targets in one program, as the test build runs them (each over its corpus once):
// the files of a batch are compiled as one translation unit and linked once, and the first
// argument names the target. The batch's generated source renames each file's
// LLVMFuzzerTestOneInput after the file and enters it here; each file's code lives in
// `namespace fuzz_NAME`. The fuzzing build (`make fuzz`) builds every target alone.

#include <cstddef>
#include <cstdint>

namespace brivane::fuzz::batch {

// The target `name` and its entry point. Called by the initialisers of the generated source.
bool enter(const char* name, int (*one_input)(const uint8_t*, size_t));

}  // namespace brivane::fuzz::batch
