// What the transport, time display, meter and device tests share: documents with audio in their
// first revision, a virtual sound card installed for the test's life, and a stand-in for the
// waveform controller that answers the grid moves through the responder chain.
#pragma once

#include "morva/project/tests/VirtualCard.h"
#include "platform/ui/Responder.h"
#include "vesk/document/WaveDocument.h"

#include <QImage>
#include <QObject>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

// A saved document in a temporary bundle whose first revision holds `frames` frames of a sine of
// `frequency` Hz at `amplitude` on each of `channels` channels (44.1 kHz), channel c at amplitude
// divided by c + 1, so the channels differ and each holds sound; 0 frames gives an empty document.
// Throws
// std::runtime_error when the document cannot be made.
std::shared_ptr<vesk::WaveDocument> documentWithTone(int64_t frames, int32_t channels = 2,
                                                     double frequency = 1000, float amplitude = 0.5f);

// The widget with its child widgets as it shows, over white, at `scale`.
QImage renderedWidget(QWidget& widget, double scale = 2);
// Where a descendant of `ancestor` lies in it, in points counted from its bottom-left corner, as the
// ink helpers of the user-interface tests take areas of a rendered image.
QRectF areaYUp(const QWidget& ancestor, const QWidget& descendant);

// Answers next:, previous: and scrollToSelectionVisibleIfNotVisibleAlready: and writes them down.
class FakeWaveformResponder : public QObject, public uip::Responder {
public:
    FakeWaveformResponder();
    std::vector<std::string> received;
};

} // namespace shelltest
