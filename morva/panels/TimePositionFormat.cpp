#include "morva/panels/TimePositionFormat.h"

#include "vesk/foundation/Utils.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The number the text starts with, as a typed number reads: leading blanks, a sign, digits with
// an optional fraction and exponent; 0 when the text does not start with one.
double leadingDouble(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?))"));
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

// 2^63: the first count past the largest position, exactly a double.
constexpr double kSampleCountEnd = 9223372036854775808.0;

} // namespace

int32_t timePositionModeForItem(int64_t item) {
    if (item == 0) return kTimePositionSeconds;
    if (item == 1) return kTimePositionClockTime;
    return kTimePositionSamples;
}

std::optional<QString> textForSeconds(double seconds, int32_t mode, double sampleRate) {
    switch (mode) {
    case kTimePositionSeconds:
        return QString::asprintf("%06.3f", seconds);
    case kTimePositionSamples: {
        const double samples = sampleRate * seconds;
        // A count past the largest position is written as the number it is, which the field then
        // refuses in words, rather than converted into one it is not.
        if (!(std::abs(samples) < kSampleCountEnd)) return QString::asprintf("%.0f", std::trunc(samples));
        return QString::asprintf("%lld", static_cast<long long>(samples));
    }
    case kTimePositionClockTime: {
        // Split the value rounded to the written milliseconds, so 59.9996 s becomes 00:01:00.000
        // and never a seconds field of 60.000, which would not read back.
        const auto time = vesk::utils::math::timeInfoFromSeconds(std::round(seconds * 1000.0) / 1000.0);
        return QString::asprintf("%02lli:%02lli:%06.3f", static_cast<long long>(time.hours),
                                 static_cast<long long>(time.minutes), time.seconds);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> placeholderForMode(int32_t mode) {
    switch (mode) {
    case kTimePositionSeconds:
        return QStringLiteral("23.5");
    case kTimePositionSamples:
        return QStringLiteral("1036350");
    case kTimePositionClockTime:
        return QStringLiteral("00:00:23.500");
    default:
        return std::nullopt;
    }
}

double secondsForString(const QString& text, int32_t mode, double sampleRate) {
    if (text.isEmpty()) return 0;
    switch (mode) {
    case kTimePositionSeconds:
        return leadingDouble(text);
    case kTimePositionSamples:
        return leadingDouble(text) / sampleRate;
    case kTimePositionClockTime:
        return secondsFromClockTime(text).value_or(0.0);
    default:
        return 0;
    }
}

bool fitsSampleCount(const QString& text) {
    // Compared digit by digit: a double cannot tell 2^63 - 1 from 2^63.
    static const QString largest = QStringLiteral("9223372036854775807");
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char('0'))
        ++start;
    qsizetype end = start;
    while (end < text.size() && text[end].isDigit())
        ++end;
    const QStringView digits = QStringView(text).mid(start, end - start);
    return digits.size() < largest.size() ||
           (digits.size() == largest.size() && digits <= QStringView(largest));
}

std::optional<double> secondsFromClockTime(const QString& text) {
    static const QRegularExpression clock(
        QStringLiteral(R"(^([0-9]+):([0-9]{1,2}):([0-9]{1,2})(\.[0-9]+)?$)"));
    const auto match = clock.match(text);
    if (!match.hasMatch()) return std::nullopt;
    bool hoursFit = false;
    const double hours = match.captured(1).toDouble(&hoursFit);
    const int minutes = match.captured(2).toInt();
    const int seconds = match.captured(3).toInt();
    if (!hoursFit || minutes >= 60 || seconds >= 60) return std::nullopt;
    const double fraction = match.captured(4).isEmpty() ? 0.0 : ("0" + match.captured(4)).toDouble();
    return hours * 3600.0 + minutes * 60.0 + seconds + fraction;
}

bool hasOnlyTimePositionCharacters(const QString& text) {
    static const QString allowed = QStringLiteral("1234567890:.");
    for (const QChar c : text)
        if (!allowed.contains(c)) return false;
    return true;
}
