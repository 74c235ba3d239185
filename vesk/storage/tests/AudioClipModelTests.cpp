// Random edits, saves and reloads of a clip, checked after every step against plain vectors.
#include "vesk/storage/AudioClip.h"

#include "StorageTestSupport.h"

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

using foundation::testing::FileOperation;
using vesk::AudioClip;
using vesk::AudioClipRevisionID;
using vesk::Int64;

namespace {

constexpr int kChannels = 2;
// Only inserts are held to this length. A write that starts at the end can still pass it, as 590 +
// 40 gives 630.
constexpr Int64 kMaxLength = 600;
constexpr size_t kMaxRevisions = 8;

using Channel = std::vector<float>;
using Audio = std::array<Channel, kChannels>;
using Model = std::map<Int64, Audio>;

Channel slice(const Channel& c, Int64 begin, Int64 length) {
    return Channel(c.begin() + begin, c.begin() + begin + length);
}

void insertInto(Channel& c, Int64 at, const Channel& samples) {
    c.insert(c.begin() + at, samples.begin(), samples.end());
}

// Grows the channel only as far as needed: 5 samples at 8 in a channel of 10 make it 13 long. The
// start must not lie past the end.
void overwriteInto(Channel& c, Int64 at, const Channel& samples) {
    if (at + static_cast<Int64>(samples.size()) > static_cast<Int64>(c.size())) c.resize(at + samples.size());
    std::copy(samples.begin(), samples.end(), c.begin() + at);
}

// The channels can differ in length, because some steps write to one channel only. The shorter one
// is what the clip reports as its length.
Int64 shortest(const Audio& audio) {
    return static_cast<Int64>(std::min(audio[0].size(), audio[1].size()));
}

// Drives a real clip and a plain copy of its audio through the same edits. One map holds what the
// clip should contain now, the other what its last successful save should have put on disk; a
// reload goes back from the first to the second.
class ClipModelTest : public storage_test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        m_clip = std::make_shared<AudioClip>();
        ASSERT_TRUE(m_clip->createAtPath(dir("clip"), vesk::formats::k44Khz32BitStereo));
        // Saved at once, so that a reload drawn before any save step still finds a state to load.
        ASSERT_TRUE(m_clip->save());
        m_model[0] = {};
        m_saved = m_model;
    }

    Int64 pick(Int64 low, Int64 high) { return std::uniform_int_distribution<Int64>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    Int64 anyRevision() {
        // The map is not empty here: a discard happens only with eight revisions present, and an
        // allocation follows it at once.
        auto it = m_model.begin();
        std::advance(it, pick(0, static_cast<Int64>(m_model.size()) - 1));
        return it->first;
    }
    // Hands out consecutive whole numbers that are not repeated during a run, so a sample from a
    // wrong place shows up as a wrong value. Floats hold whole numbers exactly up to 2^24, far
    // more than the steps draw.
    Channel fresh(Int64 count) {
        Channel samples(static_cast<size_t>(count));
        for (auto& s : samples)
            s = m_nextValue++;
        return samples;
    }
    // Bytes in the sample file of each channel, for checking that an edit appended nothing.
    std::array<uintmax_t, kChannels> sampleFileSizes() const {
        std::array<uintmax_t, kChannels> sizes{};
        for (int c = 0; c < kChannels; ++c)
            sizes[c] = std::filesystem::file_size(dir("clip/channels/" + std::to_string(c))
                                                      .pathByAppendingPathComponent(vesk::kSamplesFilename)
                                                      .string());
        return sizes;
    }

    // One random step; returns what it did, for the failure message.
    std::string step();
    void checkAgainstModel();

    std::mt19937_64 m_random{20240611};
    std::shared_ptr<AudioClip> m_clip;
    Model m_model;
    Model m_saved;
    std::set<Int64> m_frozen; // revisions with children are never edited, as in editing sessions
    float m_nextValue = 1;
};

std::string ClipModelTest::step() {
    std::ostringstream what;
    const int kind = static_cast<int>(pick(0, 99));

    // Equal sizes mean that all revisions are frozen. An allocation is then forced, as it adds an
    // unfrozen child; without one the search for an editable target further down would not end.
    if (kind < 8 || m_model.size() == m_frozen.size()) {
        const Int64 parent = anyRevision();
        if (m_model.size() >= kMaxRevisions) {
            Int64 victim = anyRevision();
            // The parent is spared, because its audio is about to be copied to the child.
            while (victim == parent)
                victim = anyRevision();
            m_clip->discardRevision(victim);
            m_model.erase(victim);
            m_frozen.erase(victim);
            what << "discard " << victim << ", ";
        }
        const Int64 child = m_clip->allocateNewRevision(parent).value;
        EXPECT_FALSE(m_model.contains(child));
        m_model[child] = m_model[parent];
        m_frozen.insert(parent);
        what << "allocate " << child << " from " << parent;
        return what.str();
    }
    // Four steps in a hundred save, and about 40% of those have a failure planned. The planned
    // call may lie beyond the last one the save makes, so such a save can still succeed; only a
    // failure without a plan is an error.
    if (kind < 12) {
        const bool fail = chance(0.4);
        if (fail)
            foundation::testing::failNth(chance(0.5) ? FileOperation::Write : FileOperation::Flush,
                                         static_cast<int>(pick(1, 17)), false);
        const bool saved = static_cast<bool>(m_clip->save());
        // A failure that was planned but not reached would otherwise strike in a later step.
        foundation::testing::clearFailures();
        // A failed save must leave the earlier state on disk, so the saved copy moves on only
        // after success.
        if (saved)
            m_saved = m_model;
        else
            EXPECT_TRUE(fail) << "save failed without a planned failure";
        what << (saved ? "save" : "failed save");
        return what.str();
    }
    if (kind < 15) {
        m_clip.reset(); // unsaved work is dropped, on disk too
        m_clip = std::make_shared<AudioClip>();
        EXPECT_TRUE(m_clip->loadFromPath(dir("clip")));
        m_model = m_saved;
        // After a reload former parents can be edited again, until they get another child.
        m_frozen.clear();
        return "reload";
    }

    Int64 target = anyRevision();
    while (m_frozen.contains(target))
        target = anyRevision();
    Audio& audio = m_model[target];
    // Offsets are drawn within the shorter channel, so they are valid in both.
    const Int64 length = shortest(audio);
    const auto filesBefore = sampleFileSizes();
    bool extentOnly = false;

    if (kind < 35) {
        const Int64 at = pick(0, length);
        const Int64 count = pick(1, 40);
        vesk::SampleChunk chunk{fresh(count), fresh(count)};
        const bool full = chance(0.05);
        // The edit makes one write for each channel, so failing write 1 hits channel 0 and failing
        // write 2 hits channel 1, after channel 0 has already been written.
        const int failing = full ? static_cast<int>(pick(1, 2)) : 0;
        if (full) foundation::testing::failNth(FileOperation::Write, failing);
        // An insert that would pass the length limit becomes a write at the same place.
        const bool insert = kind < 25 && length + count <= kMaxLength;
        // A refused write turns into -1, which differs from the 0 expected for a full disk.
        const Int64 done = insert ? m_clip->insertSamples(target, at, chunk)
                                  : m_clip->writeSamples(target, at, chunk).value_or(-1);
        foundation::testing::clearFailures();
        // A full disk on any channel leaves every channel as it was.
        const int doneChannels = full ? 0 : kChannels;
        EXPECT_EQ(done, full ? 0 : count);
        for (int c = 0; c < doneChannels; ++c)
            insert ? insertInto(audio[c], at, chunk[c]) : overwriteInto(audio[c], at, chunk[c]);
        what << (insert ? "insert " : "write ") << count << " at " << at << " into " << target
             << (full ? " with a full disk on channel " + std::to_string(failing - 1) : "");
    } else if (kind < 45) {
        const int c = static_cast<int>(pick(0, kChannels - 1));
        // Uses the length of this channel alone, which lets the two channels drift apart.
        const Int64 at = pick(0, static_cast<Int64>(audio[c].size()));
        const Channel samples = fresh(pick(1, 30));
        EXPECT_EQ(m_clip->writeSamplesToChannel(target, c, at, samples).value(),
                  static_cast<Int64>(samples.size()));
        overwriteInto(audio[c], at, samples);
        what << "write " << samples.size() << " at " << at << " into channel " << c << " of " << target;
    } else if (kind < 60) {
        if (length == 0) return "nothing to delete";
        const Int64 at = pick(0, length - 1);
        // The range stays inside the shorter channel, so the clip must delete the full count from
        // both.
        const Int64 count = pick(1, std::min<Int64>(length - at, 80));
        EXPECT_EQ(m_clip->deleteSamples(target, at, count), count);
        for (auto& c : audio)
            c.erase(c.begin() + at, c.begin() + at + count);
        extentOnly = true;
        what << "delete " << count << " at " << at << " from " << target;
    } else {
        const Int64 source = anyRevision();
        // Copied, because source and target may be the same revision and the run must be the audio
        // from before the edit.
        const Audio from = m_model[source];
        const Int64 sourceLength = shortest(from);
        const Int64 srcOffset = pick(0, sourceLength);
        // The count may be 0; the clip must still report success and change nothing.
        const Int64 count = pick(0, std::min<Int64>(sourceLength - srcOffset, 120));
        const Int64 dstOffset = pick(0, length);
        const bool insert = kind < 80;
        if (insert && static_cast<Int64>(audio[0].size()) + count > kMaxLength) return "too long to insert";
        EXPECT_TRUE(insert ? m_clip->duplicateDataAndInsert(source, srcOffset, count, target, dstOffset)
                           : m_clip->duplicateDataAndOverwrite(source, srcOffset, count, target, dstOffset));
        for (int c = 0; c < kChannels; ++c) {
            const Channel run = slice(from[c], srcOffset, count);
            if (insert) {
                insertInto(audio[c], dstOffset, run);
            } else {
                // Overwriting up to or past the end drops the rest of the destination.
                if (dstOffset + count >= static_cast<Int64>(audio[c].size())) audio[c].resize(dstOffset);
                overwriteInto(audio[c], dstOffset, run);
            }
        }
        extentOnly = true;
        what << (insert ? "duplicate-insert " : "duplicate-overwrite ") << count << " from " << source << "@"
             << srcOffset << " to " << target << "@" << dstOffset;
    }
    // Deleting and duplicating only rearrange references to samples already in the files, so both
    // files must keep their size.
    if (extentOnly) {
        EXPECT_EQ(sampleFileSizes(), filesBefore) << "an extent-only edit appended samples";
    }
    return what.str();
}

// Compares the ids, each channel and the length of each revision. The map is sorted, so the clip
// has to list its ids in ascending order.
void ClipModelTest::checkAgainstModel() {
    std::vector<AudioClipRevisionID> expectedIDs;
    for (const auto& [id, audio] : m_model)
        expectedIDs.push_back(id);
    ASSERT_EQ(m_clip->revisionIDs(), expectedIDs);
    vesk::SampleChunk chunk;
    for (const auto& [id, audio] : m_model) {
        const Int64 longest = static_cast<Int64>(std::max(audio[0].size(), audio[1].size()));
        // Asks for 5 samples more than the longest channel, so that a channel with extra samples
        // at its end is noticed.
        m_clip->readSamples(id, 0, longest + 5, chunk);
        for (int c = 0; c < kChannels; ++c) {
            const auto mismatch =
                std::mismatch(chunk[c].begin(), chunk[c].end(), audio[c].begin(), audio[c].end());
            ASSERT_EQ(chunk[c], audio[c])
                << "revision " << id << " channel " << c << ": " << chunk[c].size() << " samples read, "
                << audio[c].size() << " expected, first difference at "
                << (mismatch.first - chunk[c].begin());
        }
        ASSERT_EQ(m_clip->lengthInFrames(id), shortest(audio)) << "revision " << id;
    }
    const Int64 a = anyRevision();
    const Int64 b = anyRevision();
    // Checked in one direction only. Equal samples stored in different places may compare as
    // different, but a claim of equality must be true.
    if (m_clip->sameAudio(a, b)) {
        ASSERT_EQ(m_model[a], m_model[b]) << "sameAudio(" << a << ", " << b << ") but the audio differs";
    }
}

} // namespace

TEST_F(ClipModelTest, RandomEditsSavesAndReloadsMatchThePlainModel) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kSteps = 250; // each step costs ~50x under the sanitizer; the plain build walks far
#else
    constexpr int kSteps = 2500;
#endif
    const auto seed = 20240611u;
    m_random.seed(seed);
    for (int i = 0; i < kSteps; ++i) {
        const std::string what = step();
        SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(i) + ": " + what);
        checkAgainstModel();
        // Stops at the first difference, since clip and model would stay apart and the later steps
        // would only repeat the failure.
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}
