#pragma once
// The base of every drawn control and container of the toolkit and of the waveform views: keeps its
// colours under key names (NRUIKeys.h) and answers them shifted by its brightness level, except
// the keys listed as brightness-independent; answers a path for every drawn part; snaps its frame
// to device pixels whenever it is placed in a superview. Target, action and the continuous flag
// come from uip::View.
// Made with uip::View::create<T>(frame, parent): a subclass fills its colour keys in its
// constructor, and setup() then sets brightness 0 through the virtual setBrightness, so a
// subclass's override runs once with its colours in place. A subclass that overrides setup()
// calls NRUIView::setup() first. Owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUserInterface.h"
#include "platform/ui/View.h"

#include <QHash>
#include <QRectF>

class NRUIView : public uip::View, public NRUserInterface {
public:
    int64_t brightness() const override { return m_brightness; }
    void setBrightness(int64_t level) override;
    // Empty here; controls draw their content.
    void drawContent(uip::Canvas& /*canvas*/) override {}
    // The bounds rectangle for every key; controls answer their own keys and pass the rest here.
    uip::Path bezierPathForKey(const QString& key) const override;
    QStringList allColorKeys() const override;
    // Stores without redrawing.
    void setColorForKey(const uip::Color& color, const QString& key) override;
    // A key that holds no colour answers the theme's conspicuous error colour at the view's level.
    uip::Color colorForKey(const QString& key) const override;

    // Forgets every colour and makes the 17 standard keys brightness-independent again.
    void initColorContainers();

    // The rectangle with its edges moved to the nearest device pixels of the view's window.
    QRectF centerScanRect(const QRectF& rect) const;

    // A free tag for the owner's use.
    int64_t nrtag() const { return m_nrtag; }
    void setNrtag(int64_t tag) { m_nrtag = tag; }

    // A press on a toolkit view never drags its window, even where the window's background would.
    virtual bool mouseDownCanMoveWindow() const { return false; }

protected:
    explicit NRUIView(const QRectF& frame = {}, QWidget* parent = nullptr);

    void setup() override;
    void viewDidMoveToSuperview() override;

    QHash<QString, uip::Color> m_colorDictionary;
    // Keys whose colours colorForKey answers unshifted; a subclass may extend the list in its
    // constructor.
    QStringList m_nonMutableColors;

private:
    int64_t m_brightness = 0;
    int64_t m_nrtag = 0;
};
