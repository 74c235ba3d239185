/*
 * Two stored colours are the state behind all the drawing here: the scheme methods set them and
 * drawContent reads them. The constructor sets them from the scheme name kept in the user
 * defaults. switchColorScheme sets them again and then asks for a redraw, which the configure
 * methods leave to their caller.
 */
#include "morva/waveform/ZBWaveEditorSidebarView.h"

#include "duvaver2/NRUIKit/NRUIColorScheme.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Canvas.h"

ZBWaveEditorSidebarView::ZBWaveEditorSidebarView(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent) {
    configureColorScheme(
        QString::fromStdString(foundation::UserDefaults::standard().stringForKey("ColorSchemeName")));
}

void ZBWaveEditorSidebarView::configureColorScheme(const QString& name) {
    if (NRUIColorSchemeNamed(name) == NRUIColorScheme::HighContrast) {
        configureColorSchemeHighContrast();
    } else {
        configureColorSchemeDefault();
    }
}

void ZBWaveEditorSidebarView::configureColorSchemeDefault() {
    m_strokeColor = NRUIColorWithHex("dbdbdb");
    m_backgroundColor = NRUIColorWithHex("f7f7f7");
}

void ZBWaveEditorSidebarView::configureColorSchemeHighContrast() {
    m_strokeColor = NRUIColorWithHex("023403");
    m_backgroundColor = NRUIColorWithHex("373737");
}

void ZBWaveEditorSidebarView::switchColorScheme(const QString& name) {
    configureColorScheme(name);
    setNeedsDisplay();
}

void ZBWaveEditorSidebarView::drawContent(uip::Canvas& canvas) {
    // The background goes first because it covers the whole bounds; in the other order it would
    // paint over the line at the left edge.
    drawBackground(canvas);
    drawBorders(canvas);
}

void ZBWaveEditorSidebarView::drawBackground(uip::Canvas& canvas) {
    canvas.fillRect(centerScanRect(bounds()), m_backgroundColor);
}

void ZBWaveEditorSidebarView::drawBorders(uip::Canvas& canvas) {
    const QRectF area = bounds();
    canvas.fillRect(centerScanRect(QRectF(0, area.y(), 1, area.height())), m_strokeColor);
}
