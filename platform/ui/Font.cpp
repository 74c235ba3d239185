#include "platform/ui/Font.h"

#include <QFontDatabase>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <mutex>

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
    // The font database resolves the name through fontconfig's substitution rules, about a
    // million instructions a question; the answer holds while the process runs.
    static std::mutex mutex;
    static QHash<QString, bool> answers;
    std::lock_guard lock(mutex);
    const auto known = answers.constFind(family);
    if (known != answers.constEnd()) return *known;
    return *answers.insert(family, QFontDatabase::hasFamily(family));
}

Font Font::withSize(double pointSize) const {
    return Font(m_font, pointSize);
}

} // namespace uip
