/*
 * Writes a test bundle through one document and returns a second one opened from the same path, so
 * tests start from what was saved. A separate timer-driven watcher rejects modal error windows
 * while the code that raised them is still waiting.
 */
#include "morva/shell/tests/EditorWindowFixture.h"

#include "morva/shell/NRErrorReportController.h"
#include "testsupport/Staircase.h"
#include "vesk/storage/AudioClip.h"

#include <QApplication>

namespace shelltest {

std::shared_ptr<vesk::WaveDocument> staircaseBundle(const std::string& path, int64_t frames,
                                                    const std::vector<vesk::Marker>& markers,
                                                    std::unique_ptr<vesk::WaveDocumentTransport> transport) {
    {
        // Confined to the inner block, so this reference is dropped before the path is opened
        // again.
        auto document = newDocument(path);
        auto session =
            document->beginEditingSession(document->initialDocumentRevisionID(), "Audio", true, "test");
        EXPECT_TRUE(session);
        const auto revision = session.value();
        auto clip = document->audioClip();
        if (frames > 0) {
            // Samples go to the clip's own revision, looked up from the session's document
            // revision.
            EXPECT_TRUE(clip->writeSamples(document->audioClipRevisionIDByDocumentRevisionID(revision), 0,
                                           testsupport::staircaseChunk(2, frames)));
        }
        if (!markers.empty()) {
            EXPECT_TRUE(document->addMarkers(revision, markers));
        }
        EXPECT_TRUE(document->finishEditingSession(revision, ""));
        EXPECT_TRUE(document->save(revision));
    }
    auto reopened = std::make_shared<vesk::WaveDocument>();
    if (transport) reopened->setTransport(std::move(transport));
    EXPECT_TRUE(reopened->initWithDataAtPath(vesk::Path(path), false));
    return reopened;
}

vesk::SampleChunk samplesOf(const vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision) {
    vesk::SampleChunk out;
    (void)document.readSamples(revision, vesk::Range(0, document.lengthInFrames(revision)), out);
    return out;
}

ErrorWindowWatcher::ErrorWindowWatcher() {
    m_timer.setInterval(5);
    // A modal dialog's nested event loop still delivers timeouts, so the poll runs while its
    // caller is blocked. With no modal widget, or another kind, the cast gives null and the tick
    // does nothing.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (auto* window = dynamic_cast<NRErrorReportController*>(QApplication::activeModalWidget())) {
            m_shown.push_back(window->error().description);
            window->reject();
        }
    });
    m_timer.start();
}

} // namespace shelltest
