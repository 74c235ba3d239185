#pragma once
// The theming contract of the toolkit: a brightness level, colours stored under key names (see
// NRUIKeys.h) and answered shifted by that level, paths of the drawn parts under key names, and
// the drawing of the content. The base view NRUIView adopts it; so do toolkit classes that keep
// their colours another way. Main thread only.

#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Path.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class NRUserInterface {
public:
    virtual ~NRUserInterface() = default;

    // 0 shows the stored colours; positive levels lighter and paler, negative darker and more
    // saturated ones.
    virtual int64_t brightness() const = 0;
    // Stores the level and redraws.
    virtual void setBrightness(int64_t level) = 0;
    // Draws the content; called by the object's own drawing.
    virtual void drawContent(uip::Canvas& canvas) = 0;
    // The outline of the drawn part that the key names.
    virtual uip::Path bezierPathForKey(const QString& key) const = 0;
    // The keys that hold a colour.
    virtual QStringList allColorKeys() const = 0;
    virtual void setColorForKey(const uip::Color& color, const QString& key) = 0;
    // The colour to draw with, shifted by the brightness.
    virtual uip::Color colorForKey(const QString& key) const = 0;
};
