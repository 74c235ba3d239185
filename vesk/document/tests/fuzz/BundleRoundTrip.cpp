/*
 * Makes a small saved document and takes a possibly damaged one through opening, reading, editing,
 * saving and reopening. Errors while reading are ignored, since damage may rightly cause them;
 * once a read-write open succeeds, a failure in a later editing, saving or reopening step is
 * returned as text. Each open uses a fresh document object, and the previous one is released
 * first.
 */
#include "BundleRoundTrip.h"

#include "vesk/document/WaveDocument.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vesk::fuzz {

namespace {

using Access = WaveDocument::BundleAccess;

// Reads every revision's samples (up to 64 Ki frames) and peaks.
void readAll(WaveDocument& document) {
    for (const auto& revision : document.allDocumentRevisions()) {
        const auto id = revision.UID;
        // The length comes from the bundle and may be absurd, so the sample read is capped at
        // 65536 frames. The peaks are asked for over the whole length.
        const Int64 length = document.lengthInFrames(id);
        SampleChunk samples;
        (void)document.readSamples(id, Range(0, std::min<Int64>(length, 1 << 16)), samples);
        std::vector<std::vector<Peak>> peaks;
        (void)document.renderWaveFormEx(id, Range(0, length), 64, WaveDocument::WaveFormModePeaks, peaks);
    }
}

} // namespace

bool makeTemplateBundle(const Path& bundle) {
    auto document = std::make_shared<WaveDocument>();
    if (!document->initNewAtPathWithFormat(bundle, formats::k44Khz32BitStereo, AudioFormat{44100, 2, 2}))
        return false;
    WaveDocumentRevisionID stem = 0;
    // Each session builds on the revision before it. Twenty frames go in at 0, 10 and 20, so the
    // length grows to 20, 40 and 60, and the later inserts land inside existing audio.
    for (int edit = 0; edit < 3; ++edit) {
        auto session = document->beginEditingSession(stem, "Edit", true, "fuzz");
        if (!session) return false;
        const SampleChunk chunk(2, std::vector<float>(20, 0.25f * static_cast<float>(edit + 1)));
        if (!document->insertSamples(session.value(), 10 * edit, chunk) ||
            !document->addMarkerForRange(session.value(), 5, 3, "m") ||
            !document->finishEditingSession(session.value(), ""))
            return false;
        stem = session.value();
    }
    return static_cast<bool>(document->save(stem));
}

Outcome exerciseBundle(const Path& bundle) {
    {
        auto document = std::make_shared<WaveDocument>();
        if (document->initWithDataAtPath(bundle, false, Access::ReadOnly)) readAll(*document);
    }
    auto document = std::make_shared<WaveDocument>();
    auto opened = document->initWithDataAtPath(bundle, false, Access::ReadWrite);
    // Refusing a damaged bundle is a good result: not opened, nothing broken.
    if (!opened) return {};
    readAll(*document);
    const auto broken = [](std::string what) { return Outcome{true, std::move(what)}; };
    auto session = document->beginEditingSession(opened.value(), "Edit", true, "fuzz");
    if (!session) return broken("no editing session on the opened revision: " + session.error().description);
    const Int32 channels =
        document->audioClip()
            ->audioFormat(document->audioClipRevisionIDByDocumentRevisionID(session.value()))
            .channelCount;
    // A negative channel count would turn into a huge size, so it is raised to 0 first.
    const SampleChunk added(static_cast<size_t>(std::max(channels, 0)), std::vector<float>(4, 0.5f));
    // Inserting at frame 0 works for an empty revision too, and the marker at frame 1 lies within
    // the four new frames whatever the old length was.
    if (!document->insertSamples(session.value(), 0, added) ||
        !document->addMarkerForRange(session.value(), 1, 0, "new"))
        return broken("the opened revision could not be edited");
    if (auto finished = document->finishEditingSession(session.value(), ""); !finished)
        return broken("the session could not be finished: " + finished.error().description);
    if (auto saved = document->save(session.value()); !saved)
        return broken("the edited bundle could not be saved: " + saved.error().description);
    document.reset(); // lets go of the bundle's lock

    auto reopened = std::make_shared<WaveDocument>();
    if (auto again = reopened->initWithDataAtPath(bundle, false, Access::ReadWrite); !again)
        return broken("the saved bundle does not reopen: " + again.error().description);
    return Outcome{true, {}};
}

} // namespace vesk::fuzz
