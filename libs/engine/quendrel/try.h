#pragma once
// Passing a document error on from the builder's steps (private to the builder's sources).

// Returns the error of `e` (an expected value or status) from the enclosing function.
#define QD_TRY(e)                                                          \
    do {                                                                   \
        if (auto qd_r = (e); !qd_r) return std::unexpected(qd_r.error()); \
    } while (0)
// Binds `name` to the expected value of `e`, returning its error from the enclosing function.
#define QD_LET(name, e)  \
    auto name = (e);     \
    if (!name) return std::unexpected(name.error())
