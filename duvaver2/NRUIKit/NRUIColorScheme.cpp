/*
 * Matches scheme names on an upper-cased copy and leaves hexadecimal digits to NRUIColor to read;
 * an empty name also falls through to the warning and the default scheme.
 */
#include "duvaver2/NRUIKit/NRUIColorScheme.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include <QDebug>

NRUIColorScheme NRUIColorSchemeNamed(const QString& name) {
    const QString upper = name.toUpper();
    if (upper == QStringLiteral("HIOCTANE")) return NRUIColorScheme::HighContrast;
    if (upper != QStringLiteral("DEFAULT"))
        qWarning().noquote() << "color scheme not found! Fall back to Default!";
    return NRUIColorScheme::Default;
}

uip::Color NRUIColorWithHex(const char* digits) {
    return NRUIColor::colorWithHex(QString::fromLatin1(digits))->NSColor();
}
