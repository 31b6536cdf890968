/*
 * Checks copy-on-write sharing: a write through make_mut stays in place while one handle holds the
 * part and copies it once a second does. One test compares part identity after writes, the other
 * reads snapshots on threads during writes.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "doc/shared.h"

namespace brivane::doc {
namespace shared_test {
namespace {

struct Part {
    std::vector<int> values;
    Shared<Part> child;
};

TEST(Shared, WritesCopyOnlyWhatAnotherHolderHas) {
    Shared<Part> a = make_shared_part<Part>(Part{{1, 2}, make_shared_part<Part>(Part{{9}, nullptr})});
    const Part* before = a.get();

    // The only holder writes in place.
    make_mut(a).values.push_back(3);
    EXPECT_EQ(a.get(), before);

    // A second snapshot shares the part; writing through one copies it, along the path only.
    Shared<Part> b = a;
    // The inner call copies the outer part, whose copy still points at a's child; the outer call
    // then copies that child, so 9 turns to 8 in b alone.
    make_mut(make_mut(b).child).values[0] = 8;
    EXPECT_FALSE(same_part(a, b));
    EXPECT_FALSE(same_part(a->child, b->child));
    EXPECT_EQ(a->values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a->child->values[0], 9);
    EXPECT_EQ(b->child->values[0], 8);

    // A sibling path not written stays shared.
    Shared<Part> c = b;
    make_mut(c).values.clear();
    EXPECT_TRUE(same_part(c->child, b->child));

    // make_mut gives an empty handle a new part to write to.
    Shared<Part> empty;
    make_mut(empty).values.push_back(1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->values.size(), 1u);
}

TEST(Shared, SnapshotsReadOnOtherThreadsWhileTheOwnerWrites) {
    Shared<Part> doc = make_shared_part<Part>(Part{{0}, nullptr});
    std::vector<std::thread> readers;
    std::atomic<int> seen_nonzero{0};
    for (int t = 0; t < 4; ++t) {
        Shared<Part> snapshot = doc;
        // Captured by value, so each thread keeps the part holding 0 alive and the owner's first
        // write must copy it.
        readers.emplace_back([snapshot, &seen_nonzero] {
            for (int i = 0; i < 1000; ++i)
                if (snapshot->values[0] != 0) seen_nonzero++;
        });
    }
    for (int i = 1; i <= 1000; ++i) make_mut(doc).values[0] = i;
    for (auto& r : readers) r.join();
    EXPECT_EQ(seen_nonzero.load(), 0);
    EXPECT_EQ(doc->values[0], 1000);
}

}  // namespace
}  // namespace shared_test
}  // namespace brivane::doc
