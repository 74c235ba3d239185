/*
 * Checks that a table gives URIs ids counting from 1 in the order they are first mapped, with 0
 * meaning no id. One test fills a table to its capacity on a single thread; the other looks up
 * known entries on one thread while a second adds more. Both number their URIs from 0, so URI n is
 * expected to get id n + 1.
 */
#include "platform/plugins/UridTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using plugins::UridTable;

namespace {

std::string uri(size_t n) {
    return "http://example.org/morva-tests/urid#" + std::to_string(n);
}

} // namespace

TEST(UridTable, MapsEachUriToOneIdThatUnmapsToItUpToItsCapacity) {
    UridTable table;
    EXPECT_EQ(table.map(nullptr), 0u);
    EXPECT_EQ(table.unmap(0), nullptr);
    EXPECT_EQ(table.unmap(1), nullptr) << "never given";
    std::vector<LV2_URID> ids;
    for (size_t n = 0; n < UridTable::kCapacity; ++n)
        ids.push_back(table.map(uri(n).c_str()));
    for (size_t n = 0; n < UridTable::kCapacity; ++n) {
        ASSERT_EQ(ids[n], n + 1);
        // Mapping a known URI again must return its first id, not use up another.
        EXPECT_EQ(table.map(uri(n).c_str()), ids[n]);
        EXPECT_STREQ(table.unmap(ids[n]), uri(n).c_str());
    }
    EXPECT_EQ(table.map(uri(UridTable::kCapacity).c_str()), 0u) << "beyond the capacity";
    EXPECT_EQ(table.map(uri(7).c_str()), 8u) << "the known stay known";
}

// A render thread maps the URIs it knows while another thread adds new ones; run under
// ThreadSanitizer too.
TEST(UridTable, KnownUrisAreMappedWhileAnotherThreadAddsNewOnes) {
    UridTable table;
    constexpr size_t kKnown = 32, kNew = 1000;
    for (size_t n = 0; n < kKnown; ++n)
        ASSERT_EQ(table.map(uri(n).c_str()), n + 1);
    std::vector<std::string> known;
    for (size_t n = 0; n < kKnown; ++n)
        known.push_back(uri(n));
    std::atomic<bool> adding{true};
    // Mismatches are only counted in the thread and judged after the join.
    std::atomic<size_t> wrong{0};
    std::thread render([&] {
        while (adding.load()) {
            for (size_t n = 0; n < kKnown; ++n) {
                if (table.map(known[n].c_str()) != n + 1) ++wrong;
                if (known[n] != table.unmap(LV2_URID(n + 1))) ++wrong;
            }
        }
    });
    std::vector<LV2_URID> added;
    for (size_t n = kKnown; n < kKnown + kNew; ++n)
        added.push_back(table.map(uri(n).c_str()));
    // Ends the render loop; without it join() would wait for ever.
    adding = false;
    render.join();
    EXPECT_EQ(wrong.load(), 0u);
    for (size_t i = 0; i < kNew; ++i) {
        // The first new URI is number 32, so it gets id 33.
        EXPECT_EQ(added[i], kKnown + i + 1);
        EXPECT_STREQ(table.unmap(added[i]), uri(kKnown + i).c_str());
    }
}
