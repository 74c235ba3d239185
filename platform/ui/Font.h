#pragma once
// A font of the drawing layer. Sizes are points of the views' geometry, and one point is one
// logical pixel, so a font is set by pixel size equal to its point size (Qt's point sizes would
// come out a third larger on a 96 dpi screen). A family the system lacks falls back to the
// system family. A plain value; fonts are for the main thread, though whether a family is
// installed may be asked on any.

#include <QFont>
#include <QString>

namespace uip {

class Font {
public:
    static Font systemFont(double pointSize);
    static Font boldSystemFont(double pointSize);
    // The family at that size, or the system family when the family is not installed.
    static Font named(const QString& family, double pointSize);
    static bool isFamilyAvailable(const QString& family);

    // The same face at another size.
    Font withSize(double pointSize) const;
    double pointSize() const { return m_pointSize; }
    QString family() const { return m_font.family(); }
    const QFont& qFont() const { return m_font; }

private:
    Font(QFont font, double pointSize);

    QFont m_font;
    double m_pointSize;
};

} // namespace uip
