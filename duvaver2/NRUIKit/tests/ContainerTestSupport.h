#pragma once
// Shared by the container tests: any widget drawn as on screen over a backdrop, and a run of a test body
// in each interface style (dark, then light) for snapshots of both.

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace containertest {

inline QImage render(QWidget& widget, const QColor& backdrop = Qt::white) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Runs body with the style's name ("dark", "light"); controls read their colours when made, so the
// body makes its own. The dark style, the default, is back afterwards.
inline void inEachStyle(const std::function<void(const QString& style)>& body) {
    for (int64_t style : {0, 1}) {
        NRUIColor::switchUIStyle(style);
        body(style == 0 ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    NRUIColor::switchUIStyle(0);
}

// Red, green and blue within tolerance of the colour, as the control tests compare them.
using ::near;

// The lines logged through Qt while body runs.
inline QStringList loggedDuring(const std::function<void()>& body) {
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& line) { lines << line; });
    body();
    qInstallMessageHandler(previous);
    return lines;
}

} // namespace containertest
