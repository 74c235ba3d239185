/*
 * Posts blocks to the main queue from several threads at once and checks that the bound Qt event
 * loop runs them all on the main thread.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/MainQueueBinding.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <thread>
#include <vector>

TEST(MainQueueBinding, EventLoopRunsBlocksPostedFromWorkersOnTheMainThread) {
    uip::bindMainQueueToEventLoop();
    constexpr int kWorkers = 4, kBlocksEach = 50;
    int ran = 0;
    bool allOnMain = true;
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a safety net, not a timing
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < kBlocksEach; ++i) {
                // ran and allOnMain are plain variables with no lock, which relies on the blocks
                // running one at a time on the main thread.
                dispatch::mainQueue()->async([&] {
                    allOnMain = allOnMain && dispatch::isMainThread();
                    // With 4 workers of 50 blocks, the 200th block ends the loop.
                    if (++ran == kWorkers * kBlocksEach) loop.quit();
                });
            }
        });
    }
    loop.exec();
    for (auto& worker : workers)
        worker.join();
    uip::unbindMainQueueFromEventLoop();
    EXPECT_EQ(ran, kWorkers * kBlocksEach);
    EXPECT_TRUE(allOnMain);
}
