/*
 * Derives a colour from text by summing its bytes with weights that shrink along the text, then
 * folding the sums into pastel ranges. NRUIColor::colorFromString guards one shared generator and
 * its cache with a mutex, and colorFromNumber spells out digits and takes the same path.
 */
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColorFromStringGenerator.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

// Folds a sum into 0..top, where remainders below 0.001 count from the top down.
float fold(float sum, float top) {
    return static_cast<float>(NRUIRollOverf(sum, 0.001, top));
}

} // namespace

uip::Color NRUIColorFromStringGenerator::colorFromString(const QString& string) {
    const QString key = string.toLower();
    if (const auto found = m_colorDict.constFind(key); found != m_colorDict.cend()) return *found;
    const QByteArray bytes = key.toUtf8();
    // Non-ASCII text has more UTF-8 bytes than UTF-16 units, and the surplus at the end is
    // ignored: "é" contributes only its first byte.
    const qsizetype count = std::min(key.size(), bytes.size());
    float hue = 0, saturation = 0, brightness = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // Bytes from 0x80 up count as negative, so 0xC3 adds -61 and a sum can fall below zero.
        const auto b = static_cast<float>(static_cast<int8_t>(bytes[i]));
        const auto position = static_cast<float>(i);
        hue += b / ((position + 3) * 42);
        saturation += b / ((position + 2) * 64);
        brightness += b / ((position + 1) * 128);
    }
    const uip::Color color =
        uip::Color::hsb(fold(hue, 1), 0.5f + fold(saturation, 0.3f), 0.8f + fold(brightness, 0.2f), 1);
    m_colorDict.insert(key, color);
    return color;
}

uip::Color NRUIColor::colorFromString(const QString& string) {
    static std::mutex mutex;
    static NRUIColorFromStringGenerator generator;
    std::lock_guard lock(mutex);
    return generator.colorFromString(string);
}

// A negative number is spelt by its magnitude: there are no words for negative digits.
uip::Color NRUIColor::colorFromNumber(int64_t number) {
    static const QStringList words = {"Zero", "One", "TwoLOL", "Three", "Four",
                                      "Five", "Six", "Seven",  "Eight", "Nine"};
    // Subtracting in unsigned arithmetic gives the lowest int64_t its magnitude without signed
    // overflow.
    uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    QString text;
    for (; magnitude > 0; magnitude /= 10)
        text += words[static_cast<qsizetype>(magnitude % 10)];
    return colorFromString(text);
}
