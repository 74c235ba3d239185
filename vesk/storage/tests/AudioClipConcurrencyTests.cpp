// Readers (the player, peak rendering) against an editing worker and a save. Run under
// ThreadSanitizer too: -DMORVA_SANITIZE=thread.
#include "vesk/storage/AudioClip.h"

#include "StorageTestSupport.h"

#include <atomic>
#include <mutex>
#include <thread>

using storage_test::staircase;
using vesk::AudioClip;
using vesk::AudioClipRevisionID;
using vesk::Int64;

class AudioClipConcurrencyTest : public storage_test::TempDirTest {};

// Two readers and a saver run against an editor that works on the test's own thread. Revision 0 is
// only a source for the edits, so its audio must read the same throughout.
TEST_F(AudioClipConcurrencyTest, ReadersSeeStableRevisionsWhileAnotherThreadAllocatesWritesAndSaves) {
    constexpr Int64 kFrames = 4096;
    auto clip = std::make_shared<AudioClip>();
    ASSERT_TRUE(clip->createAtPath(dir("clip"), vesk::formats::k44Khz32BitStereo));
    const vesk::SampleChunk base{staircase(0, kFrames), staircase(1e6f, kFrames)};
    ASSERT_EQ(clip->writeSamples(0, 0, base).value(), kFrames);

    std::atomic<bool> done{false};
    std::atomic<Int64> published{0}; // a revision that stays until the end; its audio may change
    // The readers only count here; the total is checked once after they have been joined.
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};

    auto reader = [&](unsigned seed) {
        vesk::SampleChunk chunk;
        std::vector<float> channel;
        unsigned state = seed;
        // Besides waiting for the editor, the readers go on until they have made 50 reads
        // together, so a quick editor cannot end the test almost unread.
        while (!done.load() || reads.load() < 50) {
            // Each reader steps its own state from its own seed, so the two walk different offsets
            // without sharing a generator.
            state = state * 1103515245u + 12345u;
            const Int64 offset = static_cast<Int64>(state % kFrames);
            const Int64 count = clip->readSamples(0, offset, 256, chunk);
            // Reads near the end come back short: offset 4000 of 4096 leaves 96 frames, not 256.
            const Int64 expected = std::min<Int64>(256, kFrames - offset);
            if (count != expected ||
                chunk[1] != std::vector<float>(base[1].begin() + offset, base[1].begin() + offset + expected))
                ++mismatches;
            const AudioClipRevisionID other = published.load();
            // The published id can change between two loads, so it is loaded once and used for all
            // the calls below.
            const Int64 length = clip->lengthInFrames(other);
            if (clip->readSamplesFromChannel(other, 0, 0, 512, channel) > std::max<Int64>(length, 512))
                ++mismatches;
            (void)clip->sameAudio(0, other);
            (void)clip->checkSumForRevision(other);
            ++reads;
        }
    };

    auto editor = [&] {
        for (int i = 0; i < 150; ++i) {
            const AudioClipRevisionID kept = clip->allocateNewRevision(0);
            (void)clip->writeSamples(kept, i, {staircase(-1, 64), staircase(-1, 64)});
            // Published only after its write, and not discarded later, so a reader that still
            // holds an older id finds it. The scratch revision is discarded in the same round and
            // therefore stays private to the editor.
            published.store(kept.value);
            const AudioClipRevisionID scratch = clip->allocateNewRevision(kept);
            (void)clip->insertSamples(scratch, 100, {staircase(5, 32), staircase(5, 32)});
            (void)clip->deleteSamples(scratch, 10, 500);
            (void)clip->duplicateDataAndInsert(0, 0, 1000, scratch, 50);
            (void)clip->duplicateDataAndOverwrite(kept, 0, 200, scratch, 300);
            clip->optimizeBuffers(scratch);
            clip->discardRevision(scratch);
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(reader, 1u);
    threads.emplace_back(reader, 7u);
    std::thread saver([&] {
        while (!done.load()) {
            EXPECT_TRUE(clip->save());
            clip->flushBuffersToDisk();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    editor();
    // Set after the last edit, so that the readers and the saver overlap the whole editing run.
    done.store(true);
    for (auto& t : threads)
        t.join();
    saver.join();

    EXPECT_EQ(mismatches.load(), 0);
    ASSERT_TRUE(clip->save());
    const auto ids = clip->revisionIDs();
    // The live clip has to let go of the directory before a second object loads it.
    clip.reset();
    AudioClip reopened;
    ASSERT_TRUE(reopened.loadFromPath(dir("clip")));
    EXPECT_EQ(reopened.revisionIDs(), ids);
    vesk::SampleChunk chunk;
    reopened.readSamples(0, 0, kFrames, chunk);
    EXPECT_EQ(chunk, base);
}
