#pragma once
// The texts of the level scale: each channel's label with its nudge off centre, and the level
// labels in dB. Pure functions.

#include "vesk/foundation/Types.h"

#include <QPointF>
#include <QString>

struct ZBWaveChannelLabel {
    QString text;
    QPointF nudge;
};

// "C" for a mono document; "L" and "R" for channels 0 and 1; the index for any other channel.
ZBWaveChannelLabel ZBWaveChannelLabelFor(vesk::Int64 channel, vesk::Int64 channelCount);
// Whole decibels; negative zero keeps its sign ("-0").
QString ZBWaveLevelLabel(float decibel);
