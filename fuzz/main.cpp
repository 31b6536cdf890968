// The test build's program of one fuzz target: its corpus run once (runner.cpp).

#include "runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) { return brivane::fuzz::run_corpus(LLVMFuzzerTestOneInput, argc, argv); }
