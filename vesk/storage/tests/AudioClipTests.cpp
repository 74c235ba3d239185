/*
 * Tests a clip that keeps numbered revisions of multi-channel float audio over eight channel slots
 * and one state file. Tests build a clip in the fixture's temporary directory, edit it, and
 * compare samples, file sizes, errors or the stored property list with expected values. Those
 * about persistence then drop the clip and open the directory with another object, so that the
 * result comes from disk. Planned file failures are global to the test support and have to be
 * cleared before the next step relies on the disk.
 */
#include "vesk/storage/AudioClip.h"

#include "StorageTestSupport.h"
#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>

using foundation::PlistValue;
using foundation::testing::FileOperation;
using storage_test::staircase;
using vesk::AudioClip;
using vesk::AudioClipRevisionID;
using vesk::AudioFormat;
using vesk::Int64;
using vesk::SampleChunk;

namespace {

constexpr AudioFormat kStereo = vesk::formats::k44Khz32BitStereo;

// Channel c of the staircase holds first + i + c * 1e6, so every sample names its channel.
SampleChunk stereoStaircase(float first, size_t frames) {
    return {staircase(first, frames), staircase(first + 1e6f, frames)};
}

} // namespace

class AudioClipTest : public storage_test::TempDirTest {
protected:
    vesk::Path clipDir() const { return dir("clip"); }
    vesk::Path statePath() const { return clipDir().pathByAppendingPathComponent(vesk::kStateFilename); }
    // Each slot has its own directory under channels, with its samples and its index side by side.
    vesk::Path slotFile(int slot, const vesk::Path& name) const {
        return clipDir()
            .pathByAppendingPathComponent("channels/" + std::to_string(slot))
            .pathByAppendingPathComponent(name);
    }

    std::shared_ptr<AudioClip> newClip(const AudioFormat& format = kStereo) {
        auto clip = std::make_shared<AudioClip>();
        auto created = clip->createAtPath(clipDir(), format);
        EXPECT_TRUE(created);
        return clip;
    }

    // Maps each path in the bundle to its bytes. Comparing two such maps shows changed content as
    // well as added or missing files.
    std::map<std::string, std::string> bundleFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& path : vesk::utils::fs::enumerateDirectoryAtPath(clipDir()))
            files[path.string()] = storage_test::fileBytes(path);
        return files;
    }

    // Reads as far as the shortest channel of the format, so the tail of a longer channel is not
    // part of the result.
    static SampleChunk readAll(const AudioClip& clip, AudioClipRevisionID id) {
        SampleChunk chunk;
        clip.readSamples(id, 0, clip.lengthInFrames(id), chunk);
        return chunk;
    }
};

TEST_F(AudioClipTest, NewClipHasRevisionZeroOverEightEmptySlots) {
    auto clip = newClip();
    EXPECT_EQ(clip->revisionIDs(), (std::vector<AudioClipRevisionID>{0}));
    // The eight zeros name revision 0 of each slot. All slots exist from the start, although the
    // format uses only two of them.
    EXPECT_EQ(clip->stateForRevision(0), (vesk::AudioClipRevisionState{{0, 0, 0, 0, 0, 0, 0, 0}, kStereo}));
    EXPECT_EQ(clip->lengthInFrames(0), 0);
    EXPECT_EQ(clip->allocateNewRevision(0), 1);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_TRUE(vesk::utils::fs::pathExists(slotFile(slot, vesk::kSamplesFilename))) << slot;
}

TEST_F(AudioClipTest, CreateRefusesFormatsItCannotHold) {
    AudioClip twoBytes;
    auto refused = twoBytes.createAtPath(clipDir(), AudioFormat{44100, 2, 2});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 2);
    EXPECT_EQ(refused.error().description, "Audio Format is not 32 bit. Only 32 bit is supported.");
    // The refusal comes after the clip's directory was made but before the channel slots were.
    EXPECT_TRUE(vesk::utils::fs::isDirectory(clipDir()));
    EXPECT_FALSE(vesk::utils::fs::pathExists(clipDir().pathByAppendingPathComponent("channels")));

    AudioClip nine;
    auto tooMany = nine.createAtPath(clipDir(), AudioFormat{44100, 9, 4});
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().code, 4);

    auto clip = newClip();
    // This call reports no error: a format with nine channels is ignored and the earlier one
    // stays.
    clip->setAudioFormat(0, AudioFormat{48000, 9, 4});
    EXPECT_EQ(clip->audioFormat(0), kStereo);
}

TEST_F(AudioClipTest, LengthIsTheShortestChannelOfTheFormat) {
    auto clip = newClip();
    ASSERT_EQ(clip->writeSamplesToChannel(0, 0, 0, staircase(0, 1000)).value(), 1000);
    ASSERT_EQ(clip->writeSamplesToChannel(0, 1, 0, staircase(0, 900)).value(), 900);
    EXPECT_EQ(clip->lengthInFrames(0), 900);
    SampleChunk chunk;
    // Each channel is cut at its own end, so the count can be larger than the length: channel 0
    // gives 1000 samples while channel 1 ends at 900.
    EXPECT_EQ(clip->readSamples(0, 0, 1000, chunk), 1000);
    EXPECT_EQ(chunk[0].size(), 1000u);
    EXPECT_EQ(chunk[1].size(), 900u);

    // A mono revision ignores the other slots, whatever they hold.
    clip->setAudioFormat(0, AudioFormat{44100, 1, 4});
    // With channel 1 out of the format, the shortest channel is now channel 0 with 1000 samples.
    EXPECT_EQ(clip->lengthInFrames(0), 1000);
    EXPECT_EQ(clip->readSamples(0, 0, 10, chunk), 10);
    EXPECT_EQ(chunk.size(), 1u);
}

TEST_F(AudioClipTest, WriteSamplesChecksTheChannelCountAndStopsAtAnEmptyChannel) {
    auto clip = newClip();
    // Three lists for a two-channel format give an error, and the write must not have begun with
    // channel 0.
    auto wrongCount = clip->writeSamples(0, 0, {staircase(0, 5), staircase(0, 5), staircase(0, 5)});
    ASSERT_FALSE(wrongCount);
    EXPECT_EQ(wrongCount.error().code, 333);
    EXPECT_EQ(clip->lengthOfChannelInSamples(0, 0), 0);

    // An empty list is not an error. The write ends there with 0 frames, and the five samples for
    // channel 1 are not written either.
    auto emptyFirst = clip->writeSamples(0, 0, {{}, staircase(0, 5)});
    ASSERT_TRUE(emptyFirst);
    EXPECT_EQ(emptyFirst.value(), 0);
    EXPECT_EQ(clip->lengthOfChannelInSamples(0, 1), 0);

    // An insert has no error value, so a wrong number of channels shows only as 0 inserted frames.
    EXPECT_EQ(clip->insertSamples(0, 0, {staircase(0, 5)}), 0);
    EXPECT_EQ(clip->lengthOfChannelInSamples(0, 0), 0);
}

TEST_F(AudioClipTest, NewRevisionSharesSamplesUntilOneChanges) {
    auto clip = newClip();
    ASSERT_EQ(clip->writeSamples(0, 0, stereoStaircase(0, 44100)).value(), 44100);
    const auto fileLength = storage_test::fileLength(slotFile(0, vesk::kSamplesFilename));
    const auto child = clip->allocateNewRevision(0);
    // The sample file has not grown, so the child refers to the parent's samples instead of
    // copying them.
    EXPECT_EQ(storage_test::fileLength(slotFile(0, vesk::kSamplesFilename)), fileLength);
    EXPECT_EQ(readAll(*clip, child), readAll(*clip, 0));
    EXPECT_TRUE(clip->sameAudio(0, child));
    EXPECT_EQ(clip->checkSumForRevision(0), clip->checkSumForRevision(child));

    // One frame at the end is enough to tell the revisions apart, and the parent must keep its
    // 44100 frames.
    ASSERT_EQ(clip->writeSamples(child, 44100, {{1.0f}, {2.0f}}).value(), 1);
    EXPECT_NE(clip->checkSumForRevision(0), clip->checkSumForRevision(child));
    EXPECT_FALSE(clip->sameAudio(0, child));
    EXPECT_EQ(clip->lengthInFrames(0), 44100);

    clip->discardRevision(child);
    EXPECT_THROW(clip->lengthInFrames(child), std::out_of_range);
    // The discarded child had id 1. The next one is 2, so an id is not used again while the clip
    // stays open.
    EXPECT_EQ(clip->allocateNewRevision(0), 2);
}

TEST_F(AudioClipTest, SameAudioSeesMovedBlocksThatTheChecksumMisses) {
    auto clip = newClip(AudioFormat{44100, 1, 4});
    // Two runs apart in the file: {0, 50, 0} and {50, 50, 60}.
    ASSERT_EQ(clip->writeSamplesToChannel(0, 0, 0, staircase(0, 50)).value(), 50);
    const auto elsewhere = clip->allocateNewRevision(0);
    // This write exists only to take up file positions 50 to 59. The second half of revision 0
    // then lands at 60 and cannot join the first half as one block.
    ASSERT_EQ(clip->writeSamplesToChannel(elsewhere, 0, 0, staircase(0, 10)).value(), 10);
    ASSERT_EQ(clip->writeSamplesToChannel(0, 0, 50, staircase(50, 50)).value(), 50);
    const auto swapped = clip->allocateNewRevision(0);
    // Swap the two halves: same blocks, same sum, different audio.
    ASSERT_EQ(clip->deleteSamplesFromChannel(swapped, 0, 0, 50), 50);
    ASSERT_TRUE(clip->duplicateDataAndInsert(0, 0, 50, swapped, 50));
    EXPECT_EQ(clip->checkSumForRevision(0), clip->checkSumForRevision(swapped));
    EXPECT_FALSE(clip->sameAudio(0, swapped));

    const auto rate = clip->allocateNewRevision(0);
    // The samples are the same as in revision 0; the different rate alone makes the audio count as
    // different.
    clip->setAudioFormat(rate, AudioFormat{48000, 1, 4});
    EXPECT_FALSE(clip->sameAudio(0, rate));
}

// Builds the sum up part by part, starting with no channels and no samples, so that only the rate
// is left.
TEST_F(AudioClipTest, ChecksumFollowsItsFormula) {
    auto clip = newClip(AudioFormat{44100, 0, 4});
    EXPECT_EQ(clip->checkSumForRevision(0), 44100);
    clip->setAudioFormat(0, AudioFormat{44100.9f, 0, 4});
    ASSERT_EQ(clip->writeSamplesToChannel(0, 0, 0, staircase(0, 10)).value(), 10);
    // The fraction of the rate is cut off, not rounded: 44100.9 counts as 44100.
    EXPECT_EQ(clip->checkSumForRevision(0), 44100 + 10);
    clip->setAudioFormat(0, AudioFormat{44100, 1, 4});
    // The added 1 is the channel count. The block counts only now, because its slot has become
    // part of the format.
    EXPECT_EQ(clip->checkSumForRevision(0), 44100 + 10 + 1 + 10); // block {0,10,0} sums to 10
    // Rates no file holds still give a value: a NaN counts as 0, a huge one saturates.
    clip->setAudioFormat(0, AudioFormat{std::nanf(""), 1, 4});
    // The 10 that stood beside the rate is gone as well, which fits adding it to the rate before
    // the conversion: NaN plus 10 is still NaN and becomes 0.
    EXPECT_EQ(clip->checkSumForRevision(0), 0 + 1 + 10);
    clip->setAudioFormat(0, AudioFormat{3e38f, 1, 4});
    // The saturated rate is the largest Int64. Adding the channel count of 1 wraps to the smallest
    // value, and the block adds its 10.
    EXPECT_EQ(clip->checkSumForRevision(0), std::numeric_limits<Int64>::min() + 10);
}

TEST_F(AudioClipTest, DuplicateNeedsEqualFormats) {
    auto clip = newClip();
    ASSERT_EQ(clip->writeSamples(0, 0, stereoStaircase(0, 100)).value(), 100);
    const auto other = clip->allocateNewRevision(0);
    clip->setAudioFormat(other, AudioFormat{48000, 2, 4});
    // 44100 against 48000 is refused, and the target must keep its 100 frames.
    EXPECT_FALSE(clip->duplicateDataAndInsert(0, 0, 50, other, 0));
    EXPECT_EQ(clip->lengthInFrames(other), 100);
    // NaN does not equal itself, so two formats that both hold a NaN rate are refused although
    // they were set alike.
    clip->setAudioFormat(other, AudioFormat{std::nanf(""), 2, 4});
    clip->setAudioFormat(0, AudioFormat{std::nanf(""), 2, 4});
    EXPECT_FALSE(clip->duplicateDataAndOverwrite(0, 0, 50, other, 0));
}

TEST_F(AudioClipTest, ExtentOnlyEditsAppendNothing) {
    auto clip = newClip();
    ASSERT_EQ(clip->writeSamples(0, 0, stereoStaircase(0, 5000)).value(), 5000);
    const auto edited = clip->allocateNewRevision(0);
    const auto before = bundleFiles();
    EXPECT_EQ(clip->deleteSamples(edited, 1000, 500), 500);
    EXPECT_TRUE(clip->duplicateDataAndInsert(0, 100, 900, edited, 2000));
    // Source and target are the same revision and the ranges overlap. It has 5000 - 500 + 900 =
    // 5400 frames here, so writing 3000 at 2500 also runs past its end, to 5500.
    EXPECT_TRUE(clip->duplicateDataAndOverwrite(edited, 0, 3000, edited, 2500));
    EXPECT_TRUE(clip->duplicateDataAndInsert(edited, 10, 20, edited, 0));
    clip->optimizeBuffers(edited);
    // The lookup with at throws for a path that was not there before, so a new file fails the test
    // too.
    for (const auto& [path, bytes] : bundleFiles())
        EXPECT_EQ(bytes.size(), before.at(path).size()) << path;
}

TEST_F(AudioClipTest, UnknownRevisionsAndSlotsThrowOutOfRange) {
    auto clip = newClip();
    std::vector<float> out;
    // Slots run from 0 to 7, so 8 and -1 are the nearest values outside on either side.
    EXPECT_THROW(clip->readSamplesFromChannel(0, 8, 0, 1, out), std::out_of_range);
    EXPECT_THROW(clip->readSamplesFromChannel(0, -1, 0, 1, out), std::out_of_range);
    EXPECT_THROW(clip->audioFormat(42), std::out_of_range);
    EXPECT_THROW(clip->allocateNewRevision(42), std::out_of_range);
    EXPECT_THROW(clip->discardRevision(42), std::out_of_range);
    // The lock is released by the throw: the clip still works.
    EXPECT_EQ(clip->allocateNewRevision(0), 1);
}

// Life cycle: what was saved comes back; what was not, is gone from disk.
TEST_F(AudioClipTest, SavedClipReloadsAndUnsavedAppendsAreCutBack) {
    std::map<AudioClipRevisionID, SampleChunk> saved;
    std::map<int, long long> savedLengths;
    {
        auto clip = newClip();
        ASSERT_EQ(clip->writeSamples(0, 0, stereoStaircase(0, 3000)).value(), 3000);
        const auto edited = clip->allocateNewRevision(0);
        EXPECT_EQ(clip->insertSamples(edited, 1000, stereoStaircase(50000, 200)), 200);
        EXPECT_EQ(clip->deleteSamples(edited, 0, 100), 100);
        const auto discarded = clip->allocateNewRevision(edited);
        clip->discardRevision(discarded);
        ASSERT_TRUE(clip->save());
        for (auto id : clip->revisionIDs())
            saved[id] = readAll(*clip, id);
        // Measured right after the save. These are the lengths to which the files must return once
        // the unsaved edits are dropped.
        for (int slot = 0; slot < 8; ++slot)
            savedLengths[slot] = storage_test::fileLength(slotFile(slot, vesk::kSamplesFilename));

        const auto unsaved = clip->allocateNewRevision(edited);
        // Appends 700 samples to each of the first two slots without a save. The clip goes away at
        // the end of this block, and that must cut them off again.
        ASSERT_EQ(clip->writeSamples(unsaved, 0, stereoStaircase(-5, 700)).value(), 700);
    }
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(storage_test::fileLength(slotFile(slot, vesk::kSamplesFilename)), savedLengths[slot])
            << slot;

    AudioClip loaded;
    ASSERT_TRUE(loaded.loadFromPath(clipDir()));
    // The revision discarded before the save and the one allocated after it are both missing.
    ASSERT_EQ(loaded.revisionIDs(), (std::vector<AudioClipRevisionID>{0, 1}));
    for (const auto& [id, samples] : saved)
        EXPECT_EQ(readAll(loaded, id), samples) << id.value;
    EXPECT_EQ(loaded.audioFormat(1), kStereo);
    // Numbering goes on from the highest stored id, so 2 is given out again here, although the
    // earlier object had already used it.
    EXPECT_EQ(loaded.allocateNewRevision(1), 2);
}

// A load that fails must change nothing on disk, not even by cutting off samples that it could not
// match with an index.
TEST_F(AudioClipTest, FailedLoadLeavesEverySampleFileByteIdentical) {
    {
        auto clip = newClip();
        ASSERT_EQ(clip->writeSamples(0, 0, stereoStaircase(0, 1000)).value(), 1000);
        ASSERT_TRUE(clip->save());
    }
    const auto pristine = bundleFiles();
    struct Damage {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Damage> damages{
        {"missing index of slot 1",
         [&] { vesk::utils::fs::deleteItemAtPath(slotFile(1, vesk::kIndexFilename)); }},
        {"garbage index of slot 0",
         [&] { storage_test::writeFileBytes(slotFile(0, vesk::kIndexFilename), "<plist"); }},
        {"state naming a missing slot revision",
         [&] {
             // Makes revision 0 ask slot 3 for a slot revision 9 that it does not have. The file
             // stays a well-formed property list, so the mismatch shows only against the slot's
             // index.
             auto state = foundation::readPropertyList(statePath().string());
             auto& entry = (*(*state->dictionary())["revisions"].array())[0];
             (*(*(*entry.dictionary())["state"].dictionary())["channelRevisionIDsByChannelNumber"]
                   .array())[3] = Int64{9};
             ASSERT_TRUE(foundation::writePropertyListAtomically(*state, statePath().string()));
         }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        damage.apply();
        // Taken after the damage: the load has to preserve the bundle as it found it, not repair
        // it.
        const auto damaged = bundleFiles();
        {
            // The block ends the clip's life before the comparison, so that writes made by its
            // destructor would be seen as well.
            AudioClip clip;
            EXPECT_FALSE(clip.loadFromPath(clipDir()));
        }
        EXPECT_EQ(bundleFiles(), damaged);
        for (const auto& [path, bytes] : pristine) // put the bundle back for the next damage
            storage_test::writeFileBytes(path, bytes);
    }
}

// Loads the state file alone, without the slots, so each refusal comes from the values in that
// file.
TEST_F(AudioClipTest, StateFileRefusesValuesNoSaveWrites) {
    {
        auto clip = newClip();
        ASSERT_TRUE(clip->save());
    }
    const auto good = *foundation::readPropertyList(statePath().string());
    // Replaces the format of the first revision in a copy and leaves the rest valid, so that a
    // refusal can have only that one cause.
    auto withFormat = [&](PlistValue::Dictionary format) {
        PlistValue state = good;
        auto& entry = (*(*state.dictionary())["revisions"].array())[0];
        (*(*entry.dictionary())["state"].dictionary())["audioFormat"] = std::move(format);
        return state;
    };
    // Replaces the whole first entry, for a bad id or an entry that is no dictionary.
    auto withEntry = [&](PlistValue revision) {
        PlistValue state = good;
        (*(*state.dictionary())["revisions"].array())[0] = std::move(revision);
        return state;
    };
    // Two rates are fine as doubles and fail only as floats: 1e300 is too large for one, and 1e-50
    // becomes 0, which is refused like a stored 0. The largest Int64 as an id would make the next
    // id overflow.
    const std::vector<std::pair<const char*, PlistValue>> cases{
        {"zero sample rate", withFormat({{"sampleRate", 0.0}, {"channelCount", 2}, {"bytePerSample", 4}})},
        {"negative sample rate",
         withFormat({{"sampleRate", -44100.0}, {"channelCount", 2}, {"bytePerSample", 4}})},
        {"nine channels", withFormat({{"sampleRate", 44100.0}, {"channelCount", 9}, {"bytePerSample", 4}})},
        {"negative channels",
         withFormat({{"sampleRate", 44100.0}, {"channelCount", -1}, {"bytePerSample", 4}})},
        {"rate as text", withFormat({{"sampleRate", "fast"}, {"channelCount", 2}, {"bytePerSample", 4}})},
        {"rate beyond the float range",
         withFormat({{"sampleRate", 1e300}, {"channelCount", 2}, {"bytePerSample", 4}})},
        {"rate that a float holds only as 0",
         withFormat({{"sampleRate", 1e-50}, {"channelCount", 2}, {"bytePerSample", 4}})},
        {"negative id", withEntry(PlistValue::Dictionary{{"ID", Int64{-3}}})},
        {"id that leaves no room for the next",
         withEntry(PlistValue::Dictionary{{"ID", std::numeric_limits<Int64>::max()}})},
        {"entry of the wrong kind", withEntry(PlistValue(Int64{1}))},
        {"count of the wrong kind", PlistValue::Dictionary{{"numChannelBuffersUsed", "8"}}},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(foundation::writePropertyListAtomically(file, statePath().string()));
        AudioClip clip;
        Int64 count = 0;
        auto refused = clip.loadRevisionStateFromFile(statePath(), count);
        ASSERT_FALSE(refused);
        // All cases must give the same code and text; the message names the file and not the bad
        // value.
        EXPECT_EQ(refused.error().code, 1);
        EXPECT_EQ(refused.error().description,
                  "Can not open revision state file from: " + statePath().string());
        // A refused file must not leave revisions behind from entries that were read before the
        // bad one.
        EXPECT_TRUE(clip.revisionIDs().empty());
    }
}

TEST_F(AudioClipTest, StateFileRoundTripsAndReadsSparseEntries) {
    {
        auto clip = newClip();
        // Creates ids 1 to 7. Discarding five of them leaves 0, 3 and 7, so ids and list positions
        // no longer agree.
        for (int i = 0; i < 7; ++i)
            (void)clip->allocateNewRevision(0);
        for (int id : {1, 2, 4, 5, 6})
            clip->discardRevision(id);
        ASSERT_TRUE(clip->save());
    }
    const auto stored = *foundation::readPropertyList(statePath().string());
    const auto& entries = *stored.find("revisions")->array();
    ASSERT_EQ(entries.size(), 3u);
    // The third entry carries id 7: the stored list has no placeholders for discarded ids, and
    // each entry names its own.
    EXPECT_EQ(*entries[2].find("ID")->toInt64(), 7);
    EXPECT_EQ(*entries[0].find("state")->find("audioFormat")->find("sampleRate"), PlistValue(44100.0));

    AudioClip loaded;
    Int64 count = 0;
    ASSERT_TRUE(loaded.loadRevisionStateFromFile(statePath(), count));
    // The number of channel slots, handed back through the argument; it has nothing to do with the
    // three revisions.
    EXPECT_EQ(count, 8);
    EXPECT_EQ(loaded.revisionIDs(), (std::vector<AudioClipRevisionID>{0, 3, 7}));
    EXPECT_EQ(loaded.audioFormat(7).sampleRate, 44100.0f);
    AudioClip reopened;
    ASSERT_TRUE(reopened.loadFromPath(clipDir()));
    // The next id is one above the highest stored one and does not fill the gaps at 1, 2, 4, 5 and
    // 6.
    EXPECT_EQ(reopened.allocateNewRevision(3), 8);

    // Duplicate ids: the later entry wins; short channel lists fill from slot 0.
    auto entry = [](Int64 id, float rate, PlistValue::Array channels) {
        // Builds one stored revision by hand, so that the test can write lists that a save of this
        // clip would not produce.
        return PlistValue::Dictionary{
            {"ID", id},
            {"state",
             PlistValue::Dictionary{{"audioFormat", PlistValue::Dictionary{{"sampleRate", double(rate)},
                                                                           {"channelCount", 2},
                                                                           {"bytePerSample", 4}}},
                                    {"channelRevisionIDsByChannelNumber", std::move(channels)}}}};
    };
    const PlistValue sparse = PlistValue::Dictionary{
        {"numChannelBuffersUsed", Int64{8}},
        {"revisions",
         PlistValue::Array{entry(5, 44100, {Int64{1}}), entry(5, 48000, {Int64{4}, Int64{5}, Int64{6}})}}};
    ASSERT_TRUE(foundation::writePropertyListAtomically(sparse, statePath().string()));
    ASSERT_TRUE(loaded.loadRevisionStateFromFile(statePath(), count));
    // Both the rate 48000 and the list 4, 5, 6 come from the later entry. The five slots it does
    // not mention get slot revision 0.
    EXPECT_EQ(loaded.stateForRevision(5),
              (vesk::AudioClipRevisionState{{4, 5, 6, 0, 0, 0, 0, 0}, AudioFormat{48000, 2, 4}}));
}

TEST_F(AudioClipTest, LoadChecksTheStoredChannelBufferCount) {
    {
        auto clip = newClip();
        ASSERT_TRUE(clip->save());
    }
    struct Case {
        PlistValue count;
        int code;
        std::string message;
    };
    // The two wrong counts have separate codes: 4 is a layout of another size, while 0 means that
    // no channels are in use.
    const std::vector<Case> cases{
        {Int64{4}, 3, "different amount of channels used 4 than this version can handle: 8"},
        {Int64{0}, 2, "This audio clip does not use any channels!"},
    };
    const auto good = *foundation::readPropertyList(statePath().string());
    for (const auto& c : cases) {
        // Starts from the good file each time, so that one case does not carry over into the next.
        PlistValue state = good;
        (*state.dictionary())["numChannelBuffersUsed"] = c.count;
        ASSERT_TRUE(foundation::writePropertyListAtomically(state, statePath().string()));
        AudioClip clip;
        auto refused = clip.loadFromPath(clipDir());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, c.code);
        EXPECT_EQ(refused.error().description, c.message);
    }
    // A list without revisions is still a readable state file: loading it succeeds and gives no
    // ids, unlike the damaged files that are refused.
    PlistValue empty =
        PlistValue::Dictionary{{"numChannelBuffersUsed", Int64{8}}, {"revisions", PlistValue::Array{}}};
    ASSERT_TRUE(foundation::writePropertyListAtomically(empty, statePath().string()));
    AudioClip clip;
    Int64 count = 0;
    ASSERT_TRUE(clip.loadRevisionStateFromFile(statePath(), count));
    EXPECT_TRUE(clip.revisionIDs().empty());
}

// The state file is written last: any failure during a save leaves a bundle that reopens at its
// last saved state, even when revisions it names were discarded or edited since.
TEST_F(AudioClipTest, FailedSaveLeavesTheLastSavedStateReadable) {
    // The number counts calls of that operation from 1. With eight slot indexes written in order,
    // write 6 is slot 5 and write 9 the state file. Flush 7 reaches slot 3 if each of the three
    // slots before it takes two.
    struct Failure {
        const char* name;
        FileOperation operation;
        int nth;
    };
    // Each slot index and the state file take one write; the slot flushes come first.
    const std::vector<Failure> failures{
        {"slot 0 index", FileOperation::Write, 1},
        {"slot 5 index", FileOperation::Write, 6},
        {"state file", FileOperation::Write, 9},
        {"flush of the samples of slot 3", FileOperation::Flush, 7},
        {"rename of the state file", FileOperation::Rename, 9},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        std::map<AudioClipRevisionID, SampleChunk> saved;
        {
            auto clip = newClip();
            ASSERT_EQ(clip->writeSamples(0, 0, stereoStaircase(0, 2000)).value(), 2000);
            const auto first = clip->allocateNewRevision(0);
            ASSERT_EQ(clip->deleteSamples(first, 500, 500), 500);
            ASSERT_TRUE(clip->save());
            // Records what the successful save holds; the failed save further down must not change
            // any of it on disk.
            for (auto id : clip->revisionIDs())
                saved[id] = readAll(*clip, id);

            // From here on the clip departs from its saved state in three ways: a saved revision
            // is discarded, another is edited in place and a new one is added.
            clip->discardRevision(first);
            ASSERT_EQ(clip->deleteSamples(0, 0, 100), 100); // a saved revision edited in place
            const auto second = clip->allocateNewRevision(0);
            ASSERT_EQ(clip->insertSamples(second, 10, stereoStaircase(9000, 300)), 300);
            foundation::testing::failNth(failure.operation, failure.nth, false);
            EXPECT_FALSE(clip->save());
            // Without this the planned failure could still be active for the reopening or for the
            // next case.
            foundation::testing::clearFailures();
        }
        {
            AudioClip reopened;
            ASSERT_TRUE(reopened.loadFromPath(clipDir()));
            ASSERT_EQ(reopened.revisionIDs().size(), saved.size());
            // The samples of the discarded revision must be readable too, because the state file
            // on disk still names it.
            for (const auto& [id, samples] : saved)
                EXPECT_EQ(readAll(reopened, id), samples) << id.value;
        }
        // Each case creates its clip at the same path, so the bundle has to go first.
        vesk::utils::fs::deleteItemAtPath(clipDir());
    }
}

// The document's history is written after the clip and names clip revisions: a discarded one that
// a history on disk, or one being written, names stays listed with its samples until a written
// history no longer names it.
TEST_F(AudioClipTest, DiscardedRevisionStaysListedWhileAHistoryMayNameIt) {
    // Opens the bundle with a second object while the clip stays in use, to see which ids the
    // state file lists at that moment.
    const auto listedOnDisk = [&] {
        AudioClip onDisk;
        EXPECT_TRUE(onDisk.loadFromPath(clipDir(), true));
        return onDisk.revisionIDs();
    };
    using IDs = std::vector<AudioClipRevisionID>;
    auto clip = newClip();
    ASSERT_EQ(clip->writeSamples(0, 0, stereoStaircase(0, 500)).value(), 500);
    const auto named = clip->allocateNewRevision(0);
    ASSERT_EQ(clip->deleteSamples(named, 0, 100), 100);
    // The order is that of a document save: announce the revisions the new history will name, save
    // the clip, and report the history once it is written.
    clip->keepRevisionsForHistory({0, named});
    ASSERT_TRUE(clip->save());
    ASSERT_TRUE(clip->historyOnDiskNames({0, named}));
    const SampleChunk namedSamples = readAll(*clip, named);

    const auto pending = clip->allocateNewRevision(0);
    ASSERT_EQ(clip->insertSamples(pending, 0, stereoStaircase(7000, 50)), 50);
    const auto unnamed = clip->allocateNewRevision(0);
    clip->keepRevisionsForHistory({0, pending}); // a save whose history names pending begins
    // One id is named by the history on disk, one only by the history being written, and one by
    // neither.
    for (const auto id : {named, pending, unnamed})
        clip->discardRevision(id);
    // The clip itself hides all three at once. Only the state file goes on listing those that a
    // history may need.
    EXPECT_EQ(clip->revisionIDs(), IDs{0});
    ASSERT_TRUE(clip->save());
    // The history on disk needs the first discarded revision and the coming one needs the second.
    // The third is in neither, so the save leaves it out.
    EXPECT_EQ(listedOnDisk(), (IDs{0, named, pending}));
    {
        AudioClip onDisk;
        ASSERT_TRUE(onDisk.loadFromPath(clipDir(), true));
        EXPECT_EQ(readAll(onDisk, named), namedSamples);
        // The listed revision still has its own edit: 500 frames from revision 0 and 50 inserted.
        EXPECT_EQ(onDisk.lengthInFrames(pending), 550);
    }

    // Each written history drops from the state file at once what it no longer names.
    ASSERT_TRUE(clip->historyOnDiskNames({0, pending}));
    // There was no save in between, so reporting the history must have rewritten the state file
    // itself.
    EXPECT_EQ(listedOnDisk(), (IDs{0, pending}));
    ASSERT_TRUE(clip->historyOnDiskNames({0}));
    EXPECT_EQ(listedOnDisk(), IDs{0});
    ASSERT_TRUE(clip->save());
    // A later save must not bring back the revisions that were dropped.
    EXPECT_EQ(listedOnDisk(), IDs{0});
    EXPECT_EQ(readAll(*clip, 0), stereoStaircase(0, 500));
}

TEST_F(AudioClipTest, RebasedClipWorksInTheCopiedDirectory) {
    auto clip = newClip();
    ASSERT_EQ(clip->writeSamples(0, 0, stereoStaircase(0, 100)).value(), 100);
    ASSERT_TRUE(clip->save());
    // Saved and flushed before the copy is made, so that the copied files hold the 100 frames and
    // a state that matches them.
    clip->flushBuffersToDisk();
    const auto copy = dir("copy");
    ASSERT_TRUE(vesk::utils::fs::copyItemAtPath(clipDir(), copy));
    // From here on the clip writes to the copy. The 50 frames below must leave the original at
    // 100.
    clip->rebaseAtPath(copy);
    ASSERT_EQ(clip->writeSamples(0, 100, stereoStaircase(100, 50)).value(), 50);
    ASSERT_TRUE(clip->save());
    clip.reset();

    AudioClip original;
    ASSERT_TRUE(original.loadFromPath(clipDir()));
    EXPECT_EQ(original.lengthInFrames(0), 100);
    AudioClip moved;
    ASSERT_TRUE(moved.loadFromPath(copy));
    // The second write starts with value 100 at frame 100, so both writes together equal one
    // staircase of 150 frames.
    EXPECT_EQ(readAll(moved, 0), stereoStaircase(0, 150));
}
