#include "morva/waveform/ZBWaveScalaLabels.h"

#include <cstdio>

ZBWaveChannelLabel ZBWaveChannelLabelFor(vesk::Int64 channel, vesk::Int64 channelCount) {
    if (channelCount == 1) return {QStringLiteral("C"), {1, 2}};
    if (channel == 0) return {QStringLiteral("L"), {1, 3}};
    if (channel == 1) return {QStringLiteral("R"), {1, 2}};
    // Counted as the user counts lanes: the third lane of L, R, 3, 4, ... is "3".
    return {QString::asprintf("%lli", static_cast<long long>(channel) + 1), {0, 0}};
}

QString ZBWaveLevelLabel(float decibel) {
    // The C library keeps the sign of negative zero; QString::asprintf drops it.
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(decibel));
    return QString::fromLatin1(text);
}
