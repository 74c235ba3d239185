/*
 * Exercises a sample store in which an edit rearranges a list of blocks and appends new audio to
 * the end of samples.dta, leaving the bytes already there in place. The first test checks the
 * block-list functions on plain values, where a block is its first sample, its byte offset in the
 * file and its length in samples, at 4 bytes a sample. Later tests drive real buffers and clips in
 * a temporary directory and read the audio back after edits. The last two compare random edits
 * with plain vectors and run opposing pastes on two threads.
 */
#include "platform/foundation/File.h"
#include "vesk_v1/tests/v1_FixtureBundle.h"
#include "vesk_v1/v1_AudioClip.h"
#include "vesk_v1/v1_BlockBuffer.h"

#include <filesystem>
#include <random>
#include <thread>

namespace v1_test {
namespace {

using namespace v1_vesk;

// Small whole numbers are exact in a float, so the tests can compare samples with ==.
std::vector<float> ramp(int64_t from, int64_t count) {
    std::vector<float> samples;
    for (int64_t i = 0; i < count; ++i)
        samples.push_back(static_cast<float>(from + i));
    return samples;
}

class BlockStore : public BundleTest {
protected:
    // The trailing slash lets a test append "samples.dta" directly to the result.
    std::string slot(const std::string& name = "slot") const { return m_dir / name + "/"; }
    std::shared_ptr<BlockBuffer> open(const std::string& directory,
                                      BundleAccess access = BundleAccess::ReadWrite) {
        auto buffer = std::make_shared<BlockBuffer>(access);
        EXPECT_TRUE(buffer->initWithPath(directory));
        return buffer;
    }
    // The vector is cut to the count the read returns, so a refused read shows up as an empty
    // result and not as silence of the right length.
    static std::vector<float> readAll(BlockBuffer& buffer) {
        std::vector<float> samples(static_cast<size_t>(buffer.lengthInSamples()));
        samples.resize(static_cast<size_t>(buffer.readSamples(0, buffer.lengthInSamples(), samples.data())));
        return samples;
    }
    // An injected failure that no operation used up would otherwise strike the next test.
    void TearDown() override { foundation::testing::clearFailures(); }
};

TEST(BlockList, SplitMergeRangeAndDelete) {
    // Cutting at sample 15 leaves 5 samples in front, so the second piece starts at byte 40 + 5 *
    // 4 = 60.
    EXPECT_EQ(splitBlock({10, 40, 20}, 15), (BlockList{{10, 40, 5}, {15, 60, 15}}));
    // The first block ends at sample 40 and byte 160, exactly where the second begins in both
    // respects, so they join.
    EXPECT_EQ(optimizeBlockList({{0, 0, 40}, {40, 160, 10}}), (BlockList{{0, 0, 50}}));
    // The input is neither sorted nor joined: these two are not neighbours in the file, since one
    // ends at byte 160 and the other starts at 400.
    EXPECT_EQ(optimizeBlockList({{40, 400, 10}, {0, 0, 40}}), (BlockList{{40, 400, 10}, {0, 0, 40}}));
    // Blocks stand in list order, not in playing order: the last one holds samples 40 to 49, which
    // play before the second.
    const BlockList list{{0, 0, 40}, {50, 200, 50}, {40, 400, 10}};
    // A range starting on a block border takes no piece of the block that ends there.
    EXPECT_EQ(getBlocksForRange(list, 40, 10), (BlockList{{40, 400, 10}}));
    // Samples 35 to 54 touch all three blocks: 5 from byte 35 * 4 = 140, 5 from byte 200 and the
    // whole block at 400. The pieces keep the order of the list.
    EXPECT_EQ(getBlocksForRange(list, 35, 20), (BlockList{{35, 140, 5}, {50, 200, 5}, {40, 400, 10}}));
    // The remainder moves down to sample 10 but still reads from byte 20 * 4 = 80; only the
    // reference changes.
    EXPECT_EQ(_deleteSamplesInRange({{0, 0, 100}}, 10, 10), (BlockList{{0, 0, 10}, {10, 80, 80}}));
    // 95 + 10 runs past sample 100, so the whole request is refused, not trimmed.
    EXPECT_EQ(_deleteSamplesInRange({{0, 0, 100}}, 95, 10), (BlockList{{0, 0, 100}}));
    t_BlockInfo info;
    EXPECT_TRUE(getFileOffsetForLinearAddress(list, 45, info));
    // Address 45 lies 5 samples into the block at byte 400, giving 420, and the 5 samples left
    // there make 20 bytes.
    EXPECT_EQ(info.offset, 420);
    EXPECT_EQ(info.len, 20);
    EXPECT_EQ(linearStartingOffsetForBlocks(list), 0);
    EXPECT_EQ(linearLenghtForBlocks(list), 100);
}

TEST_F(BlockStore, WriteInsideABlockAppendsAndSplitsAsDocumented) {
    auto buffer = open(slot());
    const auto old = ramp(0, 100), fresh = ramp(1000, 10);
    EXPECT_EQ(buffer->writeSamples(old.data(), 0, 100), 100);
    EXPECT_EQ(buffer->writeSamples(fresh.data(), 40, 10), 10);
    // The old block is split around samples 40 to 49, whose new version sits at byte 400, the
    // former end of the file.
    EXPECT_EQ(buffer->state().blocks, (BlockList{{0, 0, 40}, {50, 200, 50}, {40, 400, 10}}));
    // The 40 overwritten bytes stay in the file, so it grows by the full 10 samples.
    EXPECT_EQ(buffer->fileLength(), 440);
    auto expected = ramp(0, 40);
    expected.insert(expected.end(), fresh.begin(), fresh.end());
    const auto tail = ramp(50, 50);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(readAll(*buffer), expected);

    std::vector<float> out(10);
    // Only 5 of the 10 samples exist, and a read is all or nothing.
    EXPECT_EQ(buffer->readSamples(95, 10, out.data()), 0);
}

TEST_F(BlockStore, DeleteAndInsertMoveReferencesAndAppendOnlyNewSamples) {
    auto buffer = open(slot());
    const auto old = ramp(0, 100);
    buffer->writeSamples(old.data(), 0, 100);
    EXPECT_EQ(buffer->deleteSamplesInRange(10, 10), 10);
    EXPECT_EQ(buffer->lengthInSamples(), 90);
    auto expected = ramp(0, 10);
    const auto rest = ramp(20, 80);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(readAll(*buffer), expected);

    const auto head = ramp(-5, 5);
    EXPECT_EQ(buffer->insertSamples(head.data(), 0, 5), 5);
    // 400 bytes plus 5 new samples: the deletion gave nothing back to the file.
    EXPECT_EQ(buffer->fileLength(), 420);
    expected.insert(expected.begin(), head.begin(), head.end());
    EXPECT_EQ(readAll(*buffer), expected);
}

TEST_F(BlockStore, CloseWithoutSaveLeavesTheSavedLength) {
    {
        // The scope drops the last reference to the buffer, so the size check that follows sees
        // the file after closing.
        auto buffer = open(slot());
        const auto samples = ramp(0, 10);
        buffer->writeSamples(samples.data(), 0, 10);
        buffer->save();
        buffer->writeSamples(samples.data(), 10, 10);
        EXPECT_EQ(buffer->fileLength(), 80);
    }
    EXPECT_EQ(std::filesystem::file_size(slot() + "samples.dta"), 40u);
    {
        // Reopening and overwriting without a save appends 12 bytes, which must be gone again
        // after closing.
        auto buffer = open(slot());
        buffer->writeSamples(ramp(0, 3).data(), 0, 3);
    }
    EXPECT_EQ(std::filesystem::file_size(slot() + "samples.dta"), 40u);
}

TEST_F(BlockStore, RefusedAppendChangesNothing) {
    auto buffer = open(slot());
    buffer->writeSamples(ramp(0, 10).data(), 0, 10);
    const auto before = buffer->state();
    for (bool insert : {false, true}) {
        // Armed anew on each pass, so that the overwrite and the insert each meet a failing write.
        foundation::testing::failNth(foundation::testing::FileOperation::Write, 1);
        const auto fresh = ramp(500, 4);
        EXPECT_EQ(
            insert ? buffer->insertSamples(fresh.data(), 3, 4) : buffer->writeSamples(fresh.data(), 3, 4), 0);
        EXPECT_EQ(buffer->state(), before);
        EXPECT_EQ(readAll(*buffer), ramp(0, 10));
    }
    // The next append lands after whatever the short write left behind.
    EXPECT_EQ(buffer->writeSamples(ramp(7, 3).data(), 7, 3), 3);
    // The rewritten samples equal the old ones, so a block pointing at the wrong bytes would show
    // here.
    EXPECT_EQ(readAll(*buffer), ramp(0, 10));
}

TEST_F(BlockStore, ClipLengthIsTheShortestUsedChannel) {
    AudioClip clip;
    ASSERT_TRUE(clip.initWithAudioFormatAndPath({100, 2, 4}, m_dir / "clip/"));
    clip.writeSamplesToChannel(0, ramp(0, 10).data(), 0, 10);
    clip.writeSamplesToChannel(1, ramp(0, 8).data(), 0, 8);
    EXPECT_EQ(clip.lengthInFrames(), 8);
    auto state = clip.state();
    // Lowering the count takes channel 1 and its 8 samples out of the minimum, while its directory
    // stays on disk.
    state.format.channelCount = 1;
    clip.setState(state);
    EXPECT_EQ(clip.lengthInFrames(), 10);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "clip/channels/1"));
}

TEST_F(BlockStore, PasteMixPastTheEndChangesNothing) {
    auto source = std::make_shared<AudioClip>(), target = std::make_shared<AudioClip>();
    ASSERT_TRUE(source->initWithAudioFormatAndPath({100, 1, 4}, m_dir / "a/"));
    ASSERT_TRUE(target->initWithAudioFormatAndPath({100, 1, 4}, m_dir / "b/"));
    source->writeSamplesToChannel(0, ramp(0, 10).data(), 0, 10);
    target->writeSamplesToChannel(0, ramp(0, 10).data(), 0, 10);
    const auto before = target->state();
    // Mixing needs existing audio under every frame; 5 + 10 exceeds 10, so nothing is mixed.
    EXPECT_EQ(target->pasteMix(source->copy(0, 10), 5, 1.0f, 1.0f), 0);
    EXPECT_EQ(target->state(), before);
    EXPECT_EQ(target->pasteMix(source->copy(0, 4), 2, 0.5f, 1.0f), 4);
    std::vector<float> out(10);
    target->readSamplesFromChannel(0, 0, 10, out.data());
    // The first factor scales the target and the second the pasted audio: frame 3 is 3 * 0.5 + 1 =
    // 2.5.
    EXPECT_EQ(out, (std::vector<float>{0, 1, 1, 2.5f, 4, 5.5f, 6, 7, 8, 9}));
}

TEST_F(BlockStore, PasteBetweenRatesConvertsTheCopiedAudio) {
    auto source = std::make_shared<AudioClip>(), target = std::make_shared<AudioClip>();
    ASSERT_TRUE(source->initWithAudioFormatAndPath({200, 2, 4}, m_dir / "a/"));
    ASSERT_TRUE(target->initWithAudioFormatAndPath({100, 1, 4}, m_dir / "b/"));
    const std::vector<float> ones(40, 0.25f);
    source->writeSamplesToChannel(0, ones.data(), 0, 40);
    source->writeSamplesToChannel(1, ones.data(), 0, 40);
    // 40 frames at 200 Hz last 0.2 s, which is 20 frames at 100 Hz; two channels also become one.
    EXPECT_EQ(target->pasteInsert(source->copy(0, 40), 0), 20);
    EXPECT_EQ(target->lengthInFrames(), 20);
}

// Random edits on two buffers, checked against plain vectors after every step.
TEST_F(BlockStore, RandomEditsPastesAndSavesMatchAModel) {
    // The seed differs on each run and is put in the trace, so a failing sequence can be repeated.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    std::array<std::shared_ptr<BlockBuffer>, 2> buffers{open(slot("a")), open(slot("b"))};
    std::array<std::vector<float>, 2> models;
    // Each new sample gets its own number, so a misplaced one cannot match by chance; at most 3600
    // are used, all exact in a float.
    float next = 1;
    for (int step = 0; step < 300; ++step) {
        const size_t b = static_cast<size_t>(pick(0, 1));
        auto& buffer = *buffers[b];
        auto& model = models[b];
        const auto length = static_cast<int64_t>(model.size());
        // The upper end is included, so edits also land right at the end and act as appends.
        const int64_t at = pick(0, length);
        std::vector<float> fresh(static_cast<size_t>(pick(1, 12)));
        for (auto& sample : fresh)
            sample = next++;
        switch (pick(0, 5)) {
        case 0:
            buffer.writeSamples(fresh.data(), at, static_cast<int64_t>(fresh.size()));
            model.resize(std::max(model.size(), static_cast<size_t>(at) + fresh.size()));
            std::copy(fresh.begin(), fresh.end(), model.begin() + at);
            break;
        case 1:
            buffer.insertSamples(fresh.data(), at, static_cast<int64_t>(fresh.size()));
            model.insert(model.begin() + at, fresh.begin(), fresh.end());
            break;
        case 2: {
            const int64_t n = pick(0, length - at);
            if (n == 0) break;
            buffer.deleteSamplesInRange(at, n);
            model.erase(model.begin() + at, model.begin() + at + n);
            break;
        }
        case 3:
        case 4: {
            // Paste from this buffer or the other one, overwrite or insert.
            const size_t from = static_cast<size_t>(pick(0, 1));
            const auto& source = models[from];
            if (source.empty()) break;
            const int64_t s = pick(0, static_cast<int64_t>(source.size()) - 1);
            const int64_t n = pick(1, static_cast<int64_t>(source.size()) - s);
            // Taken before the edit, because the source may be the very model that is about to
            // change.
            const std::vector<float> copied(source.begin() + s, source.begin() + s + n);
            const auto info = buffers[from]->copy(s, n);
            if (pick(0, 1) == 0) {
                EXPECT_EQ(buffer.pasteInsert(info, at), n);
                model.insert(model.begin() + at, copied.begin(), copied.end());
            } else {
                EXPECT_EQ(buffer.pasteOverwrite(info, at), n);
                model.resize(std::max(model.size(), static_cast<size_t>(at + n)));
                std::copy(copied.begin(), copied.end(), model.begin() + at);
            }
            break;
        }
        default:
            buffer.save();
        }
        // Stops at the first mismatch, since later steps would only compare states that have
        // already drifted apart.
        ASSERT_EQ(buffer.lengthInSamples(), static_cast<int64_t>(model.size())) << "step " << step;
        ASSERT_EQ(readAll(buffer), model) << "step " << step;
    }
}

TEST_F(BlockStore, OppositePastesBetweenTwoBuffersDoNotDeadlock) {
    auto a = open(slot("a")), b = open(slot("b"));
    a->writeSamples(ramp(0, 64).data(), 0, 64);
    b->writeSamples(ramp(100, 64).data(), 0, 64);
    auto run = [](std::shared_ptr<BlockBuffer> target, std::shared_ptr<BlockBuffer> source) {
        for (int i = 0; i < 200; ++i)
            target->pasteOverwrite(source->copy(0, 16), 0);
    };
    // Each buffer is target in one thread and source in the other. If a paste held one buffer
    // while waiting for the other, both threads could stall and join would not return.
    std::thread one(run, a, b), two(run, b, a);
    one.join();
    two.join();
    // Overwriting the first 16 of 64 samples keeps the length; the values depend on how the
    // threads interleave, so they are not compared.
    EXPECT_EQ(a->lengthInSamples(), 64);
}

} // namespace
} // namespace v1_test
