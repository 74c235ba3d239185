#pragma once
// A sub-controller that the editor window places: it has a view for one of the window's anchors
// and takes part in the responder chain right after the window controller, so menu commands of
// the key window reach it. Held strongly by its window controller; main thread only.

#include "morva/project/WaveEditorSubcontroller.h"
#include "platform/ui/Responder.h"

#include <QObject>
#include <QWidget>

class ZBPlacedSubcontroller : public QObject, public uip::Responder, public WaveEditorSubcontroller {
public:
    // The view placed into the anchor; the anchor owns it once placed.
    virtual QWidget* view() const = 0;
};
