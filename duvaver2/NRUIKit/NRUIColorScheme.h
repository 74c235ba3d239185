#pragma once
// The application's colour schemes by name, as the user default "ColorSchemeName" gives them, and
// the hexadecimal colour texts the schemed views are coloured with. No state; main thread (it logs).

#include "platform/ui/Color.h"

#include <QString>

enum class NRUIColorScheme { Default, HighContrast };

// "DEFAULT" or "HIOCTANE" (the high-contrast scheme) in any case; any other name logs
// "color scheme not found! Fall back to Default!" and gives the default scheme.
NRUIColorScheme NRUIColorSchemeNamed(const QString& name);

// An opaque colour from six hexadecimal digits RRGGBB written in the code.
uip::Color NRUIColorWithHex(const char* digits);
