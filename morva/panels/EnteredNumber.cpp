/*
 * Accepts either decimal sign: "1,5" gives 1.5, while "1,234.5" becomes "1.234.5" and yields
 * nothing, as do infinities.
 */
#include "morva/panels/EnteredNumber.h"

#include <cmath>

std::optional<double> enteredNumber(const QString& text) {
    QString normalized = text.trimmed();
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}
