#pragma once
// The texts of the level scale: each channel's label with its nudge off centre, and the level
// labels in dB. Pure functions.

#include "vesk/foundation/Types.h"

#include <QPointF>
#include <QRectF>
#include <QString>

// One label of the level scale as drawn: its text and rectangle in view coordinates, its channel,
// and whether it is the channel's label (the mute switch) rather than a level.
struct ZBWaveScalaLabel {
    QString text;
    QRectF rect;
    vesk::Int64 channel = 0;
    bool isChannelLabel = false;
};

struct ZBWaveChannelLabel {
    QString text;
    QPointF nudge;
};

// "C" for a mono document; "L" and "R" for channels 0 and 1; any other channel its place counted
// from 1, so six channels read L, R, 3, 4, 5, 6.
ZBWaveChannelLabel ZBWaveChannelLabelFor(vesk::Int64 channel, vesk::Int64 channelCount);
// Whole decibels; negative zero keeps its sign ("-0").
QString ZBWaveLevelLabel(float decibel);
