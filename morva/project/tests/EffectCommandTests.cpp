// Effect chains, processes, generators and conversions as long commands: labels, ranges, the
// refusals made at the call, and failures shown once with nothing left behind.
#include "ProjectFixture.h"

#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "testsupport/Staircase.h"
#include "testsupport/TempDir.h"
#include "vesk/dsp/AUEffect.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/dsp/AudioGenerator.h"
#include "vesk/dsp/AudioProcess.h"

#include <cmath>
#include <functional>
#include <limits>

namespace morva::test {
namespace {

using vesk::Range;
using vesk::Selection;
using Doc = vesk::WaveDocument;
using Effects = std::vector<std::shared_ptr<vesk::AudioEffect>>;

// Passes its first chunks through and fails from the given call on.
class FailingEffect : public vesk::effects::BuiltInEffect {
public:
    // Counts calls over the whole life of the object and is not reset between ranges. With
    // failingCall 2, the first call compares 1 < 2 and passes its chunk; the second compares 2 < 2
    // and fails. Each test case needs its own instance, since a used one has already spent its
    // good calls.
    explicit FailingEffect(int failingCall) : m_failingCall(failingCall) {}
    bool process(vesk::SampleChunk&) override { return ++m_calls < m_failingCall; }
    std::string descriptiveName() override { return "Failing"; }

private:
    int m_failingCall;
    int m_calls = 0;
};

// Fails without touching audio: it announces its start and at once reports an unsuccessful finish,
// both before processAudioClipRange returns. The begin call comes first, so the run counts as
// started and ends as a failed run, not as one refused at the call.
class FailingProcess : public vesk::AudioProcess {
public:
    void processAudioClipRange(std::shared_ptr<vesk::AudioClip>, vesk::AudioClipRevisionID, Range) override {
        didBegin();
        didFinish(false);
    }
    std::string descriptiveName() override { return "Failing"; }
};

// Makes a new effect on each call, so no two chains or cases share state. The value passes through
// setGain, which may store something other than what was given.
std::shared_ptr<vesk::effects::Gain> gain(float value) {
    auto effect = std::make_shared<vesk::effects::Gain>();
    effect->setGain(value);
    return effect;
}

std::shared_ptr<vesk::generators::SineGenerator> sine() {
    return std::make_shared<vesk::generators::SineGenerator>();
}

class EffectCommands : public BoundProjectTest {
protected:
    // Runs the command and what it queued; answers the revisions it added.
    size_t revisionsAddedBy(const std::function<void()>& command) {
        // Counts the document's whole list of revisions instead of looking at the active one, so a
        // revision left behind without being made active shows up too. The second count is taken
        // after pumpUntilIdle, because a long command may add its revision only when the queue
        // runs.
        const size_t before = m_document->allDocumentRevisions().size();
        command();
        pumpUntilIdle();
        return m_document->allDocumentRevisions().size() - before;
    }
};

// The label follows the number of effects in the chain: exactly one gives that effect's own label,
// while two or none give the rack's. An empty chain still makes a revision, with its samples
// unchanged.
TEST_F(EffectCommands, ARevisionIsLabelledByItsOnlyEffectOrAsTheRack) {
    struct Case {
        const char* name;
        Effects chain;
        std::string label;
        float factor; // on every sample
    };
    const std::vector<Case> cases{
        {"one gain", {gain(0.5f)}, "Amplify", 0.5f},
        {"two effects",
         {gain(0.5f), std::make_shared<vesk::effects::InvertSamples>()},
         "Apply Effect Rack",
         -0.5f},
        {"empty chain", {}, "Apply Effect Rack", 1.0f},
    };
    for (const auto& c : cases) {
        // The cases build on each other: the second starts from the audio the first has already
        // halved. The factor is therefore checked against this base and not against the fixture's
        // audio.
        const RevisionID base = m_project->activeRevisionID();
        EXPECT_EQ(revisionsAddedBy([&] { m_project->applyEffects(c.chain); }), 1u) << c.name;
        const RevisionID made = m_project->activeRevisionID();
        EXPECT_EQ(m_document->undoLabel(made), c.label) << c.name;
        const auto before = samples(base);
        const auto after = samples(made);
        // Frames 0 and 999 are the first and last of the 1000-frame document, so a run that stops
        // short of the end is noticed. Exact comparison is sound because the factors 0.5, -0.5 and
        // 1 scale a float without rounding.
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i : {0u, 511u, 999u})
                EXPECT_EQ(after[channel][i], before[channel][i] * c.factor) << c.name << " " << i;
    }
    EXPECT_EQ(m_listener->count("error(0)"), 0);
}

TEST_F(EffectCommands, EachRangeIsProcessedInOrderOfItsBeginAndTheRestIsUntouched) {
    // A Range is a start and a length, so these cover frames 600 to 699 and 100 to 149. They are
    // given in reverse order on purpose, so that the sorting by start has something to do.
    m_project->setSelections({{Range(600, 100)}, {Range(100, 50)}});
    auto normalize = std::make_shared<vesk::processes::Normalize>();
    ASSERT_EQ(revisionsAddedBy([&] { m_project->applyProcessOnSelectedRanges(normalize); }), 1u);
    const RevisionID made = m_project->activeRevisionID();
    EXPECT_EQ(m_document->undoLabel(made), "Apply Normalize Audio");
    const auto before = samples(m_audio);
    const auto after = samples(made);
    // Frames 149 and 699 are the last of their ranges and hold the peak of each. Both reach 1.0
    // only if every range is normalized by itself; one shared factor would bring just the louder
    // of the two there.
    EXPECT_FLOAT_EQ(after[0][149], 1.0f);
    EXPECT_FLOAT_EQ(after[0][699], 1.0f);
    EXPECT_FLOAT_EQ(after[1][149], 1.0f);
    // Frames 150 and 599 lie directly outside the two ranges, one after the first and one before
    // the second, so a range handled one frame too long or too early would change them.
    EXPECT_EQ(after[0][150], before[0][150]);
    EXPECT_EQ(after[0][599], before[0][599]);
    // The new revision carries the same two ranges, now sorted by their start.
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(100, 50)}, {Range(600, 100)}}));
}

TEST_F(EffectCommands, AProcessOnAnEmptyRevisionOpensNoSession) {
    m_project->setActiveRevisionID(m_initial);
    // Switching the active revision can queue events of its own. They are delivered and cleared
    // here, so that the empty event list at the end speaks for the process alone.
    pumpMainQueue();
    m_listener->clear();
    EXPECT_EQ(revisionsAddedBy([&] {
                  m_project->applyProcessOnSelectedRanges(std::make_shared<vesk::processes::Normalize>());
              }),
              0u);
    // The complete list is checked, so neither a begin and finish pair nor an error may be heard:
    // a process with no audio to work on is passed over silently.
    EXPECT_TRUE(m_listener->events().empty());
}

TEST_F(EffectCommands, AFailedRunIsShownOnceAndLeavesNoRevision) {
    plugins::testing::useTestPlugins();
    // Set up successfully before the table is built, so that the failure in its case comes from
    // chaining the plug-in with a built-in effect and not from loading it. The lambdas capture by
    // reference, which holds because they run inside this test.
    auto delay = std::make_shared<vesk::effects::AUEffect>();
    ASSERT_TRUE(delay->init(vesk::AudioComponentDescription{plugins::testing::kDelay},
                            vesk::formats::k44Khz32BitStereo))
        << delay->lastErrorMessage();
    struct Case {
        const char* name;
        std::vector<Selection> selections;
        std::function<void()> command;
        int code;
    };
    // The expected codes tell the kinds of failure apart: 44 for an effect that fails while
    // processing, 22 for the mixed chain and 45 for a process that reports failure.
    const std::vector<Case> cases{
        {"an effect failing on its second chunk",
         {},
         [&] { m_project->applyEffects({std::make_shared<FailingEffect>(2)}); },
         44},
        {"a failure on the second of two ranges",
         {{Range(0, 100)}, {Range(500, 100)}},
         [&] { m_project->applyEffects({std::make_shared<FailingEffect>(2)}); },
         44},
        {"a plug-in chained with a built-in effect",
         {},
         [&] {
             // Either effect can be applied alone; it is the pairing that fails. The result must
             // be one error and no revision, not a revision with just the gain applied.
             m_project->applyEffects({delay, gain(0.5f)});
         },
         22},
        {"a failing process",
         {},
         [&] { m_project->applyProcessOnSelectedRanges(std::make_shared<FailingProcess>()); },
         45},
    };
    const auto before = samples(m_audio);
    for (const auto& c : cases) {
        // An empty list makes the effect run over the whole document, which takes more than one
        // chunk, so the second call is reached there. With two ranges of 100 frames the first call
        // serves the first range and the failure falls in the second, after part of the work has
        // succeeded.
        m_project->setSelections(c.selections);
        pumpMainQueue();
        m_listener->clear();
        EXPECT_EQ(revisionsAddedBy(c.command), 0u) << c.name;
        // Exactly one is required, because a failure can be noticed at several levels of a run and
        // must not be posted again by each of them.
        EXPECT_EQ(m_listener->count("error(" + std::to_string(c.code) + ")"), 1) << c.name;
        EXPECT_EQ(m_project->activeRevisionID(), m_audio) << c.name;
        // A failed run must not have written into the revision it started from either, so all
        // samples are compared with the copy taken before the first case.
        EXPECT_EQ(samples(m_audio), before) << c.name;
    }
}

TEST_F(EffectCommands, AGeneratorAroundTheDocumentWritesHalfTheTotalAtEachEnd) {
    // Each end gets total / 2 in whole frames, so 10 and 11 both give 5 and the odd frame is
    // dropped. The document grows to 5 + 1000 + 5 = 1010 frames in both cases.
    for (const Int64 total : {10, 11}) {
        // Returns to the 1000-frame audio, as the second total would otherwise be added around the
        // 1010 frames of the first.
        m_project->setActiveRevisionID(m_audio);
        ASSERT_EQ(revisionsAddedBy([&] {
                      m_project->applyGeneratorAroundDocumentWithTotalLength(sine(), total,
                                                                             Doc::GeneratorWriteModeInsert);
                  }),
                  1u);
        const RevisionID made = m_project->activeRevisionID();
        EXPECT_EQ(m_document->lengthInFrames(made), 1010) << total;
        EXPECT_EQ(m_document->undoLabel(made), "Apply Generate Sine Wave");
        // The ranges are given in frames of the new revision: the closing part starts at 5 + 1000
        // = 1005, not at the old end of 1000.
        EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(0, 5)}, {Range(1005, 5)}}))
            << total;
        const auto audio = samples(made);
        EXPECT_EQ(audio[0][0], 0.0f); // each part starts the signal afresh
        EXPECT_EQ(audio[0][1005], 0.0f);
        EXPECT_EQ(audio[0][1], audio[0][1006]);
        // The old audio is moved back by the 5 inserted frames, so its first frame is now at index
        // 5.
        EXPECT_EQ(audio[1][5], testsupport::stair(0, 1));
    }
}

TEST_F(EffectCommands, AGeneratorAtAPositionSelectsWhatItWrote) {
    ASSERT_EQ(revisionsAddedBy([&] {
                  m_project->applyGeneratorAtPosition(sine(), 200, 30, Doc::GeneratorWriteModeOverwrite);
              }),
              1u);
    const RevisionID made = m_project->activeRevisionID();
    // Overwriting replaces frames 200 to 229 in place, so the length stays at 1000, where
    // inserting would have made it 1030.
    EXPECT_EQ(m_document->lengthInFrames(made), 1000);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(200, 30)}}));
}

TEST_F(EffectCommands, ValuesTheEngineCannotRunWithAreRefusedAtTheCall) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Gain stores a NaN (like any negative gain) as 0, so an infinite one is what can reach us.
    const float infinite = std::numeric_limits<float>::infinity();
    auto silentSine = sine();
    // The generator can be built and given this rate without complaint; it is applying it that
    // must be refused.
    silentSine->sampleRate = 0;
    struct Case {
        const char* name;
        std::function<void()> command;
        int code;
    };
    // The codes group the refusals: 4 for bit depths, 5 for sample rates, 6 for effects,
    // generators or write modes that cannot run, and 3 for positions and lengths. Depths 4 and 7
    // hold no whole byte and 40 would need five. Position 1001 is beyond the 1000 frames of the
    // document.
    const std::vector<Case> cases{
        {"4 bits", [&] { m_project->changeBitDepth(4); }, 4},
        {"7 bits", [&] { m_project->changeBitDepth(7); }, 4},
        {"40 bits", [&] { m_project->changeBitDepth(40); }, 4},
        {"a NaN rate", [&] { m_project->convertSampleRate(nan, true); }, 5},
        {"0.5 Hz", [&] { m_project->convertSampleRate(0.5f, true); }, 5},
        {"500000 Hz", [&] { m_project->convertSampleRate(500000.0f, false); }, 5},
        {"an infinite gain", [&] { m_project->applyEffects({gain(infinite)}); }, 6},
        {"write mode 2",
         [&] { m_project->applyGeneratorAtPosition(sine(), 0, 10, static_cast<Doc::GeneratorWriteMode>(2)); },
         6},
        {"a sine at 0 Hz sample rate",
         [&] { m_project->applyGeneratorAtPosition(silentSine, 0, 10, Doc::GeneratorWriteModeInsert); }, 6},
        {"a start past the end",
         [&] { m_project->applyGeneratorAtPosition(sine(), 1001, 10, Doc::GeneratorWriteModeInsert); }, 3},
        {"an empty span",
         [&] { m_project->applyGeneratorAtPosition(sine(), 0, 0, Doc::GeneratorWriteModeInsert); }, 3},
        {"a total of 1",
         [&] {
             // Half of 1 in whole frames is 0, which leaves nothing to write at either end.
             m_project->applyGeneratorAroundDocumentWithTotalLength(sine(), 1, Doc::GeneratorWriteModeInsert);
         },
         3},
    };
    // Gives the refusals a selection they could lose. A conversion that goes through clears the
    // selections, so finding this one intact shows that nothing was begun.
    m_project->selectRange(Range(10, 20));
    pumpMainQueue();
    for (const auto& c : cases) {
        m_listener->clear();
        c.command();
        // Checked before the queue is pumped: the refusal has to happen within the call itself,
        // without a long command being started and failing later.
        EXPECT_FALSE(m_project->isRunningLongCommand()) << c.name;
        pumpUntilIdle();
        // Compares everything heard, not just the error count, so a begin or finish event around
        // the refusal would fail the test as well.
        EXPECT_EQ(m_listener->events(), (Strings{"error(" + std::to_string(c.code) + ")"})) << c.name;
        EXPECT_EQ(m_project->activeRevisionID(), m_audio) << c.name;
        EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(10, 20)}})) << c.name;
    }
}

// A plug-in that cannot be applied is refused with the reason, and no revision is made: without its
// file the convolver would render silence over the range, LSP's profiler gives silence back, and
// the IR reverb, whose file is chosen only in its GTK window, would leave the range as it was.
TEST_F(EffectCommands, APlugInThatCannotBeAppliedIsRefusedWithTheReason) {
    plugins::testing::useTestPlugins();
    const std::pair<std::string, std::string> cases[] = {
        {plugins::testing::kStereoConvolver,
         "An effect without its file for \"Impulse Response\" cannot be applied!"},
        {"http://lsp-plug.in/plugins/lv2/profiler_stereo",
         "An effect that measures sound cannot be applied!"},
        {plugins::testing::kIrReverb,
         "An effect set up only in an interface Morva cannot show cannot be applied!"},
    };
    for (const auto& [uri, description] : cases) {
        SCOPED_TRACE(uri);
        auto plugin = std::make_shared<vesk::effects::AUEffect>();
        // Loading succeeds for each of these plug-ins. The refusal belongs to applying them, so
        // they can still be created and set up.
        ASSERT_TRUE(plugin->init(vesk::AudioComponentDescription{uri}, m_project->workingFormat()))
            << plugin->lastErrorMessage();
        m_listener->clear();
        // The plug-in stands behind a gain that could run, so the check has to look at the whole
        // chain before any of it is processed.
        EXPECT_EQ(revisionsAddedBy([&] { m_project->applyEffects({gain(0.5f), plugin}); }), 0u);
        EXPECT_EQ(m_listener->events(), (Strings{"error(6)"}));
        EXPECT_EQ(m_listener->lastError().description, description);
    }
}

// Apply chosen while a plug-in still loads its file waits for it off the main thread and applies
// the file's gain, never the silence of a plug-in without it.
TEST_F(EffectCommands, AnEffectStillLoadingItsFileIsAppliedOnceTheFileIsIn) {
    plugins::testing::useTestPlugins(kLv2Fixtures);
    const RevisionID mono = revisionWithAudio(m_initial, 1000, true);
    // Binding comes before the plug-in is set up, because init takes the project's working format,
    // which must be the mono one by then.
    bind(mono);
    auto fileGain = std::make_shared<vesk::effects::AUEffect>();
    ASSERT_TRUE(fileGain->init(vesk::AudioComponentDescription{plugins::testing::kFileGain},
                               m_project->workingFormat()));
    testsupport::TempDir folder;
    plugins::testing::GatedFile gate(folder / "gain.txt", "0.5\n");
    fileGain->setParameterLater(plugins::testing::kGainFile, gate.path());
    // Counted by hand, since revisionsAddedBy pumps until idle before it returns, while here the
    // gate has to be opened between the command and the pumping.
    const size_t revisions = m_document->allDocumentRevisions().size();
    m_project->applyEffects({fileGain}); // the plug-in's worker waits at the gate
    // The gate is still closed, so getting here at all shows that applyEffects did not wait for
    // the file on the calling thread.
    EXPECT_TRUE(m_project->isRunningLongCommand());
    gate.open();
    pumpUntilIdle();
    ASSERT_EQ(m_document->allDocumentRevisions().size(), revisions + 1);
    EXPECT_EQ(m_listener->count("error(6)"), 0);
    const auto before = samples(mono);
    const auto after = samples(m_project->activeRevisionID());
    // The factor 0.5 can come only from the text in the gated file. A plug-in run before its file
    // was in would fail here.
    for (size_t i : {0u, 511u, 999u})
        EXPECT_FLOAT_EQ(after[0][i], before[0][i] * 0.5f) << i;
}

TEST_F(EffectCommands, BitDepthsGiveWholeBytesAndConversionsClearTheSelections) {
    m_project->selectRange(Range(10, 20));
    // The depth is cut down to whole bytes: 12 / 8 gives 1, 39 / 8 gives 4 and 24 / 8 gives 3. So
    // 39 is the highest depth accepted, just below the refused 40.
    for (const auto& [bits, bytes] : {std::pair<Int64, vesk::Int32>{12, 1}, {39, 4}, {24, 3}}) {
        // The copy bits = bits is needed because C++17 does not let a lambda capture a structured
        // binding directly.
        ASSERT_EQ(revisionsAddedBy([&, bits = bits] { m_project->changeBitDepth(bits); }), 1u);
        const RevisionID made = m_project->activeRevisionID();
        EXPECT_EQ(m_document->playbackFormat(made).bytePerSample, bytes) << bits;
        EXPECT_EQ(m_document->playbackFormat(made).sampleRate, 44100);
        EXPECT_EQ(m_document->undoLabel(made), "Change Bit Depth");
        EXPECT_TRUE(m_project->allSelections().empty());
    }
    // The fraction of the rate is cut off, not rounded: 22050.7 becomes 22050.
    ASSERT_EQ(revisionsAddedBy([&] { m_project->convertSampleRate(22050.7f, false); }), 1u);
    EXPECT_EQ(m_project->workingFormat().sampleRate, 22050);
    EXPECT_EQ(m_project->workingFormat().channelCount, 2);
    m_project->setActiveRevisionID(m_audio);
    // Selections are kept per revision. The conversions cleared them for the revisions they made,
    // while the original still has the one set at the start.
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(10, 20)}}));
}

// A conversion makes each plug-in of the playback chain anew at the new format, keeping its
// settings; one that cannot run there leaves the chain, the listeners hear so, and the reason is
// told in words as the plug-in's doing. Undo converts back.
TEST_F(EffectCommands, ConversionsRemakeThePluginsInTheChainOrDropThoseThatCannotFollow) {
    plugins::testing::useTestPlugins();
    struct Case {
        std::string name;
        std::string uri;
        bool mono;
        std::function<void(MorvaProject&)> convert;
        vesk::AudioFormat converted; // the format the plug-in runs at after it, or where it cannot run
        std::string refusal;         // empty: the plug-in follows
        std::string heard = {};      // the format as the refusal tells it
    };
    const Case cases[] = {
        {"stereo delay, new rate",
         plugins::testing::kDelay,
         false,
         [](MorvaProject& project) { project.convertSampleRate(48000, true); },
         {48000, 2, 4},
         ""},
        {"stereo delay, to mono",
         plugins::testing::kDelay,
         false,
         [](MorvaProject& project) { project.convertToMonoMixdown(); },
         {44100, 1, 4},
         "This effect takes stereo sound, and the document is mono. To use it, convert the document to "
         "stereo first.",
         "mono, 44100 Hz"},
        {"mono low-pass, new rate",
         plugins::testing::kSwhLowpass,
         true,
         [](MorvaProject& project) { project.convertSampleRate(22050, false); },
         {22050, 1, 4},
         ""},
        {"mono low-pass, to stereo",
         plugins::testing::kSwhLowpass,
         true,
         [](MorvaProject& project) { project.convertToStereo(); },
         {44100, 2, 4},
         "This effect takes mono sound, and the document is stereo. To use it, convert the document to mono "
         "first.",
         "stereo, 44100 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plug-in must first fit the document it is loaded in, so the mono low-pass gets a
        // mono revision and the stereo delay the fixture's stereo audio.
        const RevisionID start = c.mono ? revisionWithAudio(m_initial, 1000, true) : m_audio;
        m_project->setActiveRevisionID(start);
        const vesk::AudioFormat original = m_project->workingFormat();
        auto plugin = std::make_shared<vesk::effects::AUEffect>();
        ASSERT_TRUE(plugin->init(vesk::AudioComponentDescription{c.uri}, original))
            << plugin->lastErrorMessage();
        // Name, bypass and the control value below are the settings that a remake could lose. The
        // name also has to appear in the refusal's text.
        plugin->m_name = "Menu Title";
        plugin->setIsBypassed(true);
        const auto control = plugin->controls().front();
        // A quarter of the way up the control's range, so limits of 0 and 8 would give 2. The
        // value is valid for whichever control comes first and lies away from both ends.
        const float value = control.minimum + (control.maximum - control.minimum) / 4;
        ASSERT_TRUE(plugin->setControlValue(static_cast<vesk::Int32>(control.index), value));
        // A built-in effect that runs at either format. It has to stay in the chain when the
        // plug-in is dropped, which shows that only the plug-in is taken out.
        const auto before = gain(0.5f);
        m_document->updateDSPChain({before, plugin});
        pumpMainQueue();
        m_listener->clear();

        // The conversion itself succeeds in every case. A plug-in that cannot follow costs its
        // place in the chain, not the new revision.
        ASSERT_EQ(revisionsAddedBy([&] { c.convert(*m_project); }), 1u);
        // Without this wait the checks below could meet the plug-in still at its old format, since
        // the adding of the revision does not wait for the remake.
        plugin->waitForParameters(); // the remake is the plug-in's own job
        EXPECT_EQ(m_project->workingFormat().sampleRate, c.converted.sampleRate);
        EXPECT_EQ(m_project->workingFormat().channelCount, c.converted.channelCount);
        if (!c.refusal.empty()) {
            EXPECT_EQ(m_document->dspChain(), (Effects{before}));
            EXPECT_EQ(m_listener->count("error(7)"), 1);
            EXPECT_EQ(m_listener->count("playbackEffects"), 1);
            EXPECT_EQ(m_listener->lastError().description, c.refusal);
            EXPECT_TRUE(m_listener->lastError().causedOutsideProgram());
            EXPECT_EQ(m_listener->lastError().happened,
                      "\u201cMenu Title\u201d cannot play the document's sound as it is now (" + c.heard +
                          "), so it was taken out of the effects that play.");
            vesk::SampleChunk chunk(static_cast<size_t>(c.converted.channelCount),
                                    std::vector<float>(64, 0.5f));
            EXPECT_FALSE(plugin->process(chunk)); // nothing keeps running at the old format
            m_document->clearDSPChain();
            continue;
        }
        // Compares pointers, so the chain must hold the very same effect object. What is made anew
        // is the unit inside it, and with the chain unchanged the listeners need no
        // playbackEffects event.
        EXPECT_EQ(m_document->dspChain(), (Effects{before, plugin}));
        EXPECT_EQ(m_listener->count("error(7)"), 0);
        EXPECT_EQ(m_listener->count("playbackEffects"), 0);
        EXPECT_TRUE(plugin->runsAt(c.converted));
        ASSERT_NE(plugin->unit(), nullptr);
        EXPECT_EQ(plugin->unit()->sampleRate(), c.converted.sampleRate);
        EXPECT_EQ(plugin->descriptiveName(), "Menu Title");
        EXPECT_TRUE(plugin->isBypassed());
        EXPECT_FLOAT_EQ(plugin->controlValue(static_cast<vesk::Int32>(control.index)), value);
        vesk::SampleChunk chunk(static_cast<size_t>(c.converted.channelCount), std::vector<float>(512, 0.5f));
        EXPECT_TRUE(plugin->process(chunk));

        m_project->undo();
        pumpMainQueue();
        // The wait comes after the pumping, so that a remake started from the main queue is waited
        // for too.
        plugin->waitForParameters();
        EXPECT_TRUE(plugin->runsAt(original));
        EXPECT_EQ(plugin->unit()->sampleRate(), original.sampleRate);
        EXPECT_FLOAT_EQ(plugin->controlValue(static_cast<vesk::Int32>(control.index)), value);
        // Empties the chain, as the refusal branch does, so that this plug-in does not take part
        // in the next case's conversion.
        m_document->clearDSPChain();
    }
}

TEST_F(EffectCommands, APasteAndAnEffectQueuedTogetherChainInCallOrder) {
    m_project->selectRange(Range(0, 100));
    m_project->copy();
    m_project->moveCursorToDocumentEnd();
    m_project->paste();
    // Called while the paste is still queued, so the effect must take its starting revision when
    // its turn comes. Had it used the one active at the call, its result would have 1000 frames
    // instead of 1100.
    m_project->applyEffects({gain(0.5f)});
    pumpUntilIdle();
    const RevisionID effect = m_project->activeRevisionID();
    EXPECT_EQ(m_document->undoLabel(effect), "Amplify");
    // Steps back through the history one revision at a time: from the effect to the paste, and
    // from the paste to the original audio. This shows that the two are chained and not siblings.
    const RevisionID pasted = m_document->undo(effect);
    EXPECT_EQ(m_document->undoLabel(pasted), "Paste");
    EXPECT_EQ(m_document->undo(pasted), m_audio);
    EXPECT_EQ(m_document->lengthInFrames(effect), 1100);
    // Frame 1099 is the last of the 100 pasted frames, so the gain has reached audio that did not
    // exist when applyEffects was called.
    EXPECT_EQ(samples(effect)[0][1099], samples(pasted)[0][1099] * 0.5f);
}

} // namespace
} // namespace morva::test
