#pragma once
// The corpus check of the test build: a fuzz target run once over files (see runner.cpp).

#include <cstddef>
#include <cstdint>

namespace brivane::fuzz {

// Runs `one_input` on every file named by argv[1...] (a file, or every file of a folder, in name
// order): 0 when every input ran, 1 when one cannot be read or there is none, 2 for no arguments.
int run_corpus(int (*one_input)(const uint8_t*, size_t), int argc, char** argv);

}  // namespace brivane::fuzz
