// Effect chains, processes, generators and the channel, rate and bit-depth conversions: each one
// long command making one revision.
#include "morva/project/MorvaProject.h"

#include "morva/project/MorvaProjectError.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/dsp/AUEffect.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/dsp/AudioGenerator.h"
#include "vesk/dsp/AudioProcess.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/support/SelectionManager.h"

#include <algorithm>
#include <cmath>
#include <optional>

using vesk::Range;
using vesk::WaveDocument;

namespace {

constexpr WaveDocument::EffectCurve kFlatCurve{1.0f, 1.0f};
// 8 is the smallest depth that gives a whole byte, as 7 / 8 is 0 in integer division.
constexpr vesk::Int64 kMinimumBitDepth = 8;
constexpr vesk::Int64 kMaximumBitDepth = 39; // still 4 bytes per sample
// In whole hertz; convertSampleRate drops the fraction, so it lets through anything below 384001.
constexpr vesk::Int64 kMaximumSampleRate = 384000;

std::string describeGain(float gain) {
    return "A gain of " + std::to_string(gain);
}

// The refusal's "what" goes into the error's description, while "happened" and "advice" become the
// cause shown to the user.
pxo::Error refusalError(const char* signature, const MorvaProject::ApplyRefusal& refusal) {
    return morva::parameterError(signature, refusal.what)
        .because(pxo::Cause::File, refusal.happened, refusal.advice);
}

// The refusal for the first plug-in of the effects that cannot be applied once the files and
// presets given to them have loaded.
std::optional<pxo::Error> refusalOnceLoaded(const char* signature,
                                            const std::vector<std::shared_ptr<vesk::AudioEffect>>& effects) {
    // Blocks until each plug-in has loaded, so it belongs in the queued part of applyEffects and
    // not on the main thread. The first refusal ends the search, so at most one error comes out.
    for (const auto& effect : effects)
        if (auto plugin = std::dynamic_pointer_cast<vesk::effects::AUEffect>(effect)) {
            // Has to come before the check: a file or preset that is still loading could otherwise
            // be taken for a missing one.
            plugin->waitForParameters();
            if (const auto refusal = MorvaProject::refusalToApply(*plugin))
                return refusalError(signature, *refusal);
        }
    return std::nullopt;
}

} // namespace

// Judges the plug-in as it is now, and an empty result means it may be applied. A limit that no
// setting can lift is tested first, so the user is not asked to choose a file for an effect that
// cannot be applied anyway.
std::optional<MorvaProject::ApplyRefusal>
MorvaProject::refusalToApply(const vesk::effects::AUEffect& plugin) {
    if (const auto limit = plugin.cannotWorkHere()) {
        const std::string name = "\u201c" + plugin.m_name + "\u201d";
        switch (*limit) {
        case vesk::effects::AUEffectLimit::Measures:
            return ApplyRefusal{"An effect that measures sound",
                                name + " measures sound rather than changing it, so it cannot be applied.",
                                "To change the sound, choose another effect."};
        case vesk::effects::AUEffectLimit::SetUpOutOfSight:
            return ApplyRefusal{
                "An effect set up only in an interface Morva cannot show",
                name + " is set up only in its own window, which Morva cannot show.",
                "Choose another effect, or use this one in a program that can show its window."};
        }
    }
    // The first missing file is named in the text, so the user knows which one to choose.
    if (const auto file = plugin.missingFile())
        return ApplyRefusal{"An effect without its file for \"" + *file + "\"",
                            "The effect has no file for \u201c" + *file + "\u201d.",
                            "Choose the file in the effect's panel, then apply."};
    if (plugin.needsPreset())
        return ApplyRefusal{"An effect without the preset that names its file",
                            "The effect has no preset that gives it its file.",
                            "Choose one of its presets in the effect's panel, then apply."};
    return std::nullopt;
}

// The result holds at least one range. In an empty revision without selections that is a range of
// length 0, which the process command skips.
std::vector<Range> MorvaProject::selectedRangesOrWholeRevision(const WaveDocument& document,
                                                               RevisionID revision) const {
    const Int64 length = document.lengthInFrames(revision);
    std::vector<Range> ranges;
    // Selections are read when the command runs, not when it was queued, and are fitted to this
    // revision's length.
    if (auto selections = selectionManager())
        for (auto& selection : selections->allSelections(length))
            ranges.push_back(std::move(selection.range));
    if (ranges.empty()) ranges.emplace_back(0, length);
    return ranges;
}

// Checks what can be checked at once and queues the rest. The first effect refused ends the call
// with one error and nothing is queued.
void MorvaProject::applyEffects(std::vector<std::shared_ptr<vesk::AudioEffect>> effects) {
    auto bound = documentUnlessRecording();
    if (!bound) return;
    for (const auto& effect : effects) {
        // Null is refused here because the session label and the later steps dereference the
        // effects.
        if (!effect) return postError(morva::parameterError(__PRETTY_FUNCTION__, "A missing effect"));
        // A NaN or infinite gain would spread to every sample it multiplies.
        if (auto gain = std::dynamic_pointer_cast<vesk::effects::Gain>(effect);
            gain && !std::isfinite(gain->gain()))
            return postError(morva::parameterError(__PRETTY_FUNCTION__, describeGain(gain->gain())));
        // One still loading a file or a preset is checked once it has loaded, off the main thread.
        if (auto plugin = std::dynamic_pointer_cast<vesk::effects::AUEffect>(effect);
            plugin && !plugin->takingParameters())
            if (const auto refusal = refusalToApply(*plugin))
                return postError(refusalError(__PRETTY_FUNCTION__, *refusal));
    }
    // A single effect gives the revision its own name; a list of another size is labelled as a
    // rack.
    const EditingSession session{effects.size() == 1 ? effects.front()->descriptiveName()
                                                     : "Apply Effect Rack",
                                 true, "MorvaProject::applyEffects()", true, true};
    // Taken outside the lambda, where the macro would name the lambda's call operator instead of
    // this method. It points to static storage, so it stays valid until the command runs.
    const char* const signature = __PRETTY_FUNCTION__;
    // The document is captured by shared pointer, so it lives on while the command waits, even if
    // the project lets go of it.
    enqueueLongCommand([this, bound, session, signature, effects = std::move(effects)](RevisionID base) {
        // Checked before a session begins, so a refusal leaves no revision to discard. The error
        // is returned as the conclusion and therefore posted on the main queue.
        if (auto refused = refusalOnceLoaded(signature, effects))
            return std::function<void()>([this, refused = std::move(*refused)] { postError(refused); });
        auto done = runEditingSession(base, session, [&](RevisionID revision) -> vesk::status {
            // All ranges are changed in the same revision, so one undo takes them all back. If one
            // fails, the loop stops and runEditingSession discards the whole revision, including
            // the ranges already done.
            for (const auto& range : selectedRangesOrWholeRevision(*bound, revision))
                if (auto applied = bound->applyEffectsOnRange(revision, effects, range, kFlatCurve); !applied)
                    return applied;
            return true;
        });
        return laterConclusion(done, session);
    });
}

std::vector<std::shared_ptr<vesk::AudioEffect>> MorvaProject::playbackEffects() const {
    const auto bound = document();
    return bound ? bound->dspChain() : std::vector<std::shared_ptr<vesk::AudioEffect>>{};
}

// Like the remove, reorder and clear methods below, this does not relay a change of the chain;
// that event is kept for changes the project makes on its own.
void MorvaProject::addPlaybackEffect(std::shared_ptr<vesk::AudioEffect> effect) {
    if (const auto bound = writableDocument()) bound->addEffectToDSPChain(std::move(effect));
}

void MorvaProject::removePlaybackEffect(const std::shared_ptr<vesk::AudioEffect>& effect) {
    if (const auto bound = writableDocument()) bound->removeEffectFromDSPChain(effect);
}

void MorvaProject::reorderPlaybackEffects(std::vector<std::shared_ptr<vesk::AudioEffect>> chain) {
    if (const auto bound = writableDocument()) bound->updateDSPChain(std::move(chain));
}

void MorvaProject::clearPlaybackEffects() {
    if (const auto bound = writableDocument()) bound->clearDSPChain();
}

// The chain is copied out first, since clearing empties the document's own. Once the effects are
// part of the sound, leaving them in the chain would apply them a second time during playback.
void MorvaProject::applyPlaybackEffects() {
    const auto bound = documentUnlessRecording();
    if (!bound) return;
    auto chain = bound->dspChain();
    bound->clearDSPChain();
    applyEffects(std::move(chain));
}

// Brings the playback chain to the format of the given revision. An effect either stays as it is,
// is remade by a job of its own, or leaves the chain at once with an error. A remake that fails
// later removes its effect from the main queue.
void MorvaProject::refitEffectChain(WaveDocument& document, RevisionID revision) {
    auto chain = document.dspChain();
    if (chain.empty()) return;
    // The clip keeps revision ids of its own, so the document's id is translated before the format
    // is asked for.
    const vesk::AudioFormat format =
        document.audioClip()->audioFormat(document.audioClipRevisionIDByDocumentRevisionID(revision));
    std::vector<vesk::AudioEffect*> refused; // an effect may sit in the chain more than once
    const char* const signature = __PRETTY_FUNCTION__;
    // Builds the same error for a refusal now and for a remake that fails later. It reads the
    // plug-in's last message when called, so it must be called after the failure.
    const auto leftChain = [signature, format](const vesk::effects::AUEffect& plugin) {
        return morva::effectFormatError(signature, plugin.m_name, format, plugin.lastErrorMessage());
    };
    // Works on the local copy; the document's chain is replaced once at the end, and only if
    // something was refused.
    std::erase_if(chain, [&](const std::shared_ptr<vesk::AudioEffect>& effect) {
        // A second entry of an effect refused earlier goes too, without another attempt or a
        // second error.
        if (std::ranges::find(refused, effect.get()) != refused.end()) return true;
        auto plugin = std::dynamic_pointer_cast<vesk::effects::AUEffect>(effect);
        // Effects that are not plug-ins stay untouched, as do plug-ins that already run at this
        // format.
        if (!plugin || plugin->runsAt(format)) return false;
        // The remake is a job of the plug-in's own; one that fails there leaves the chain then.
        const auto leaveChain = [weakSelf = weak_from_this(), weakPlugin = std::weak_ptr(plugin),
                                 leftChain](bool made) {
            // The job may outlive both the plug-in and the project, so it holds them weakly. If
            // the plug-in is gone there is nothing to remove.
            const auto failed = weakPlugin.lock();
            if (made || !failed) return;
            // The error is built here, before the hop to the main queue, so it holds the message
            // of this failure. The plug-in is now held strongly, which keeps it alive until it has
            // been removed.
            dispatch::mainQueue()->async([weakSelf, failed, error = leftChain(*failed)] {
                if (const auto self = weakSelf.lock()) {
                    // Removes it from the chain as it stands by then, which the user may have
                    // changed since, and not from the copy made above.
                    self->removePlaybackEffect(failed);
                    self->relayChangedPlaybackEffects();
                    self->postError(error);
                }
            });
        };
        // True means the remake is under way: the effect keeps its place, and leaveChain deals
        // with a failure. False means it was refused on the spot.
        if (plugin->remakeAtFormat(format, leaveChain)) return false;
        // The raw pointer is kept for comparison and is not dereferenced.
        refused.push_back(effect.get());
        postError(leftChain(*plugin));
        return true;
    });
    // With nothing refused, the document's chain is left alone and listeners hear nothing.
    if (refused.empty()) return;
    // The document is updated before the relay, so a listener that asks for playbackEffects gets
    // the shortened chain.
    document.updateDSPChain(std::move(chain));
    relayChangedPlaybackEffects();
}

void MorvaProject::relayChangedPlaybackEffects() {
    relay([](MorvaProjectEventListener& listener, const std::shared_ptr<MorvaProject>& project) {
        listener.projectDidChangePlaybackEffects(project);
    });
}

// Follows the course of applyEffects with one process, but skips empty ranges and makes no
// revision for an empty document.
void MorvaProject::applyProcessOnSelectedRanges(std::shared_ptr<vesk::AudioProcess> process) {
    auto bound = documentUnlessRecording();
    if (!bound) return;
    if (!process) return postError(morva::parameterError(__PRETTY_FUNCTION__, "A missing process"));
    // Read after the null check and before the process is moved into the command.
    const std::string name = process->descriptiveName();
    const EditingSession session{"Apply " + name, true,
                                 "MorvaProject::applyProcessOnSelectedRanges() " + name, true, true};
    enqueueLongCommand([this, bound, session, process = std::move(process)](RevisionID base) {
        // Nothing to process; the check waits for the base the command really starts from.
        if (bound->lengthInFrames(base) == 0) return std::function<void()>();
        auto done = runEditingSession(base, session, [&](RevisionID revision) -> vesk::status {
            for (const auto& range : selectedRangesOrWholeRevision(*bound, revision)) {
                if (range.length() == 0) continue;
                if (auto applied = bound->applyProcessOnRange(revision, process, range, kFlatCurve); !applied)
                    return applied;
            }
            return true;
        });
        // If a range failed, the session was discarded and its error posted, so this gives an
        // empty conclusion and the active revision stays.
        return laterConclusion(done, session);
    });
}

// Posts the error itself, so callers just return on false; they pass their signature so that the
// error names them. Null is tested first, then the mode. Settings are checked for a sine, while
// other generators pass without such a check.
bool MorvaProject::isRunnableGenerator(const std::shared_ptr<vesk::AudioGenerator>& generator,
                                       WaveDocument::GeneratorWriteMode mode, const char* signature) {
    std::string refused;
    if (!generator) {
        refused = "A missing generator";
    } else if (mode != WaveDocument::GeneratorWriteModeInsert &&
               mode != WaveDocument::GeneratorWriteModeOverwrite) {
        refused = "The write mode " + std::to_string(static_cast<int>(mode));
    } else if (auto sine = std::dynamic_pointer_cast<vesk::generators::SineGenerator>(generator)) {
        // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, but so is
        // NaN <= 0. Infinity passes that test and is caught by isfinite.
        if (!(sine->sampleRate > 0) || !std::isfinite(sine->sampleRate))
            refused = "A sine at a sample rate of " + std::to_string(sine->sampleRate) + " Hz";
        else if (!std::isfinite(sine->frequency) || !std::isfinite(sine->amplitude))
            refused = "A sine of " + std::to_string(sine->frequency) + " Hz at amplitude " +
                      std::to_string(sine->amplitude);
    }
    if (refused.empty()) return true;
    postError(morva::parameterError(signature, refused));
    return false;
}

// The generator must not be null, since its name is read right away; both callers check it with
// isRunnableGenerator first.
void MorvaProject::enqueueGenerator(const std::shared_ptr<vesk::AudioGenerator>& generator,
                                    const std::string& operation, WaveDocument::GeneratorWriteMode mode,
                                    GeneratorRun generate) {
    auto bound = writableDocument();
    const std::string name = generator->descriptiveName();
    // Undo after an overwrite keeps the selections the base revision was made with.
    const EditingSession session{"Apply " + name, true, "MorvaProject::" + operation + "() " + name,
                                 mode == WaveDocument::GeneratorWriteModeInsert, true};
    enqueueLongCommand([this, bound, session, generate = std::move(generate)](RevisionID base) {
        // Filled by the operation and read by the conclusion. It is copied into that lambda
        // because the command's own frame is gone by the time the main queue runs it.
        std::vector<Range> spans;
        auto done = runEditingSession(base, session, [&](RevisionID revision) -> vesk::status {
            auto generated = generate(*bound, revision);
            if (!generated) return generated.error();
            spans = std::move(generated.value());
            return true;
        });
        // The first span replaces the selections and the others are added to it, so exactly the
        // generated frames end up selected.
        return laterConclusion(done, session, [this, spans] {
            auto selections = writableSelectionManager();
            if (!selections || spans.empty()) return;
            (void)selections->setSelection(vesk::Selection{spans.front()});
            for (size_t i = 1; i < spans.size(); ++i)
                (void)selections->addSelection(vesk::Selection{spans[i]});
        });
    });
}

// Writes one span and selects it. The bounds are checked before queueing, so a bad position is
// reported at once and makes no revision.
void MorvaProject::applyGeneratorAtPosition(std::shared_ptr<vesk::AudioGenerator> generator, Int64 start,
                                            Int64 length, WaveDocument::GeneratorWriteMode mode) {
    auto bound = documentUnlessRecording();
    if (!bound || !isRunnableGenerator(generator, mode, __PRETTY_FUNCTION__)) return;
    const Int64 documentLength = bound->lengthInFrames(activeRevisionID());
    // A start equal to the length is allowed and puts the signal at the end: in 1000 frames, 1000
    // passes and 1001 is refused.
    if (start < 0 || start > documentLength || length < 1)
        return postError(morva::generatorSpanError(__PRETTY_FUNCTION__, start, length, documentLength));
    enqueueGenerator(generator, "applyGeneratorAtPosition", mode,
                     [generator, start, length, mode](WaveDocument& document,
                                                      RevisionID revision) -> Result<std::vector<Range>> {
                         auto generated = document.applyGeneratorAtOffsetForLength(revision, generator, start,
                                                                                   length, mode);
                         if (!generated) return generated.error();
                         return std::vector<Range>{Range(start, length)};
                     });
}

// Splits the total into two equal parts, one at the start and one at the end, both in a single
// revision. If the second part fails, the first is discarded with it.
void MorvaProject::applyGeneratorAroundDocumentWithTotalLength(
    std::shared_ptr<vesk::AudioGenerator> generator, Int64 totalLength,
    WaveDocument::GeneratorWriteMode mode) {
    auto bound = documentUnlessRecording();
    if (!bound || !isRunnableGenerator(generator, mode, __PRETTY_FUNCTION__)) return;
    // A total of 1 would halve to 0 and leave both parts empty.
    if (totalLength < 2) return postError(morva::generatorTotalError(__PRETTY_FUNCTION__, totalLength));
    // Integer division, so a total of 5 gives 2 frames at each end.
    const Int64 half = totalLength / 2;
    enqueueGenerator(
        generator, "applyGeneratorAroundDocumentWithTotalLength", mode,
        [generator, half, mode](WaveDocument& document, RevisionID revision) -> Result<std::vector<Range>> {
            // The document restarts the generator for each part, so both begin with the signal's start.
            auto before = document.applyGeneratorAtOffsetForLength(revision, generator, 0, half, mode);
            if (!before) return before.error();
            // Read after the first part, because an insert has moved the end. With 100 frames and
            // a total of 20, inserting 10 in front makes the end 110, so the spans are [0, 10) and
            // [110, 120).
            const Int64 end = document.lengthInFrames(revision);
            auto after = document.applyGeneratorAtOffsetForLength(revision, generator, end, half, mode);
            if (!after) return after.error();
            return std::vector<Range>{Range(0, half), Range(end, half)};
        });
}

// Common path of the channel, rate and bit-depth conversions. The operation gets the base as well
// as the new revision, so it can read settings from the one and write to the other.
void MorvaProject::enqueueConversion(const EditingSession& session, Conversion convert) {
    auto bound = documentUnlessRecording();
    if (!bound) return;
    enqueueLongCommand([this, bound, session, convert = std::move(convert)](RevisionID base) {
        if (auto selections = writableSelectionManager()) {
            // Saved for the base before they are cleared, so undo can bring them back. This is why
            // the conversions pass false for storing base selections: runEditingSession would save
            // again and replace them with the emptied set.
            selections->saveCurrentSelectionsForRevisionID(base);
            (void)selections->removeAllSelections();
        }
        auto done = runEditingSession(base, session,
                                      [&](RevisionID revision) { return convert(*bound, base, revision); });
        // The selections are empty by now, so the new revision is saved with none.
        return laterConclusion(done, session);
    });
}

void MorvaProject::convertToMono() {
    enqueueConversion({"Convert To Mono", true, "MorvaProject::converToMono()", false, true},
                      [](WaveDocument& document, RevisionID, RevisionID revision) {
                          return document.convertToMono(revision, false);
                      });
}

void MorvaProject::convertToMonoMixdown() {
    enqueueConversion(
        {"Convert To Mono [Mixdown]", true, "MorvaProject::convertToMonoMixdown()", false, true},
        [](WaveDocument& document, RevisionID, RevisionID revision) {
            return document.convertToMono(revision, true);
        });
}

void MorvaProject::convertToStereo() {
    enqueueConversion({"Convert To Stereo", true, "MorvaProject::convertToStereo()", false, true},
                      [](WaveDocument& document, RevisionID, RevisionID revision) {
                          return document.convertToStereo(revision);
                      });
}

void MorvaProject::convertSampleRate(float sampleRate, bool resample) {
    // Tested before the value, so with no document or during a recording the call does nothing and
    // posts no error. The same holds in changeBitDepth.
    if (!documentUnlessRecording()) return;
    // NaN needs its own test because both comparisons are false for it. The upper bound allows for
    // the cast below: 384000.5 becomes 384000 and passes, 384001 is refused. Rates under 1 would
    // become 0.
    if (!std::isfinite(sampleRate) || sampleRate < 1.0f || sampleRate >= kMaximumSampleRate + 1.0f)
        return postError(morva::sampleRateError(__PRETTY_FUNCTION__, sampleRate));
    const auto rate = static_cast<Int64>(sampleRate);
    enqueueConversion({"Change Sample Rate", true, "MorvaProject::convertSampleRate()", false, true},
                      [rate, resample](WaveDocument& document, RevisionID, RevisionID revision) {
                          return document.changeSampleRate(revision, rate, resample);
                      });
}

void MorvaProject::changeBitDepth(Int64 bitDepth) {
    if (!documentUnlessRecording()) return;
    if (bitDepth < kMinimumBitDepth || bitDepth > kMaximumBitDepth)
        return postError(morva::bitDepthError(__PRETTY_FUNCTION__, bitDepth));
    // Only whole bytes count: 16 gives 2, 24 gives 3, and 12 gives 1 just as 8 does. The range
    // check above keeps the narrowing cast from losing anything and the result within 1 to 4.
    const auto bytesPerSample = static_cast<vesk::Int32>(bitDepth) / 8;
    enqueueConversion({"Change Bit Depth", true, "MorvaProject::changeBitDepth()", false, true},
                      [bytesPerSample](WaveDocument& document, RevisionID base, RevisionID revision) {
                          // Starts from the base's format and changes one field, so the sample
                          // rate and channel count carry over.
                          vesk::AudioFormat format = document.playbackFormat(base);
                          format.bytePerSample = bytesPerSample;
                          return document.setPlaybackFormat(revision, format);
                      });
}
