/*
 * Prepares what the window tests work on: a document holding a computed sine, images of widgets,
 * bottom-up rectangles and a recorder of responder actions. The document's steps have a fixed
 * order: create, open a session on the initial revision, write into the session's revision,
 * finish, save.
 */
#include "morva/shell/tests/TransportTestSupport.h"

#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace shelltest {

namespace {

// Turns a failed step into an exception naming it, so no test goes on with a half-made document.
void require(bool done, const char* what) {
    if (!done) throw std::runtime_error(std::string("could not make the tone document: ") + what);
}

} // namespace

std::shared_ptr<vesk::WaveDocument> documentWithTone(int64_t frames, int32_t channels, double frequency,
                                                     float amplitude) {
    auto document = std::make_shared<vesk::WaveDocument>();
    const vesk::Path path = vesk::utils::fs::tempFilePathWithFileExtension("mrv");
    require(bool(document->initNewAtPathWithFormat(path, {44100, channels, 4}, {44100, channels, 2})),
            "create");
    if (frames == 0) return document;
    auto session = document->beginEditingSession(document->initialDocumentRevisionID(), "Tone", true, "test");
    require(bool(session), "session");
    const auto revision = session.value();
    vesk::SampleChunk chunk(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    // At the default amplitude channel 0 peaks at 0.5 and channel 1 at 0.25.
    for (int32_t c = 0; c < channels; ++c)
        for (int64_t i = 0; i < frames; ++i)
            chunk[size_t(c)][size_t(i)] =
                amplitude / float(c + 1) *
                float(std::sin(2 * std::numbers::pi * frequency * double(i) / 44100));
    const auto clipRevision = document->audioClipRevisionIDByDocumentRevisionID(revision);
    require(bool(document->audioClip()->writeSamples(clipRevision, 0, chunk)), "write");
    require(bool(document->finishEditingSession(revision, "")), "finish");
    require(bool(document->save(revision)), "save");
    return document;
}

QImage renderedWidget(QWidget& widget, double scale) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    // The image was allocated in device pixels; the ratio makes render() draw in the widget's own
    // points.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

QRectF areaYUp(const QWidget& ancestor, const QWidget& descendant) {
    const QPoint topLeft = descendant.mapTo(&ancestor, QPoint());
    // Flips y: a child 20 high at y 10 in an ancestor 100 high gets 100 - 10 - 20 = 70.
    return QRectF(topLeft.x(), ancestor.height() - topLeft.y() - descendant.height(), descendant.width(),
                  descendant.height());
}

FakeWaveformResponder::FakeWaveformResponder() {
    for (const char* action : {"next:", "previous:", "scrollToSelectionVisibleIfNotVisibleAlready:"})
        respondTo(action, [this, action](QObject*) { received.push_back(action); });
}

} // namespace shelltest
