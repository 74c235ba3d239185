#pragma once
// The editor window's side panel: a plain background with a one-point line along its left edge,
// in the colours of the current scheme. Placed beside the overview strip; the overview controller
// forwards scheme changes to it.
// Made with uip::View::create<ZBWaveEditorSidebarView>(frame, parent), owned by its parent
// widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Color.h"

#include <QString>

class ZBWaveEditorSidebarView : public NRUIView {
public:
    // "DEFAULT" or "HIOCTANE" in any case; any other name logs and gives the default scheme.
    void configureColorScheme(const QString& name);
    void configureColorSchemeDefault();
    void configureColorSchemeHighContrast();
    // Chooses the scheme and redraws.
    void switchColorScheme(const QString& name);

    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit ZBWaveEditorSidebarView(const QRectF& frame, QWidget* parent = nullptr);
    friend class uip::View;

private:
    void drawBackground(uip::Canvas& canvas);
    void drawBorders(uip::Canvas& canvas);

    uip::Color m_strokeColor;
    uip::Color m_backgroundColor;
};
