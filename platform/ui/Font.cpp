#include "platform/ui/Font.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace uip {

namespace {
// QFont takes whole pixel sizes only.
int pixelSizeFor(double pointSize) {
    return std::max(1, static_cast<int>(std::lround(pointSize)));
}
} // namespace

Font::Font(QFont font, double pointSize) : m_font(std::move(font)), m_pointSize(pointSize) {
    m_font.setPixelSize(pixelSizeFor(pointSize));
}

Font Font::systemFont(double pointSize) {
    return Font(QFontDatabase::systemFont(QFontDatabase::GeneralFont), pointSize);
}

Font Font::boldSystemFont(double pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    return Font(font, pointSize);
}

Font Font::named(const QString& family, double pointSize) {
    if (!isFamilyAvailable(family)) return systemFont(pointSize);
    return Font(QFont(family), pointSize);
}

bool Font::isFamilyAvailable(const QString& family) {
    return QFontDatabase::hasFamily(family);
}

Font Font::withSize(double pointSize) const {
    return Font(m_font, pointSize);
}

} // namespace uip
