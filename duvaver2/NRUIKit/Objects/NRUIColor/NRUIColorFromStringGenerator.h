#pragma once
// Turns any text into a stable pastel colour: the same text in any letter case always gives the
// same colour (saturation 0.5 to 0.8, brightness 0.8 to 1). Each generator caches one colour per
// lower-cased text and only grows; NRUIColor::colorFromString uses one process-wide generator. A
// generator is used on one thread at a time.

#include "platform/ui/Color.h"

#include <QHash>
#include <QString>

class NRUIColorFromStringGenerator {
public:
    uip::Color colorFromString(const QString& string);

private:
    QHash<QString, uip::Color> m_colorDict;
};
