/*
 * Gives the two toolbar extension buttons an icon that holds a recipe instead of pixels, and
 * passes every other request straight to the proxied style. The recipe runs when the engine is
 * first asked to paint, to give a pixmap or a size, or to say whether it is null, and its result
 * answers all later calls on that engine.
 */
#include "morva/shell/ApplicationStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <functional>
#include <optional>

namespace {

// An icon made by `make` the first time anything asks it for its pixels or sizes.
class IconMadeWhenUsed : public QIconEngine {
public:
    explicit IconMadeWhenUsed(std::function<QIcon()> make) : m_make(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("IconMadeWhenUsed"); }
    // A copy taken before first use carries only the recipe and makes its own icon later; one
    // taken afterwards shares the finished icon.
    QIconEngine* clone() const override { return new IconMadeWhenUsed(*this); }

private:
    const QIcon& icon() {
        // The optional records that the recipe has run, so even an empty icon is not made again.
        if (!m_icon) m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

} // namespace

QIcon ApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                     const QWidget* widget) const {
    if (standardIcon != SP_ToolBarHorizontalExtensionButton &&
        standardIcon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // The icon's arrow follows the layout direction, which is all it takes from the option or widget.
    QStyleOption direction;
    // Copied by value, since the option and widget may be gone when the icon is first drawn. The
    // option wins over the widget, and the application's direction serves when both are null.
    direction.direction = option   ? option->direction
                          : widget ? widget->layoutDirection()
                                   : QGuiApplication::layoutDirection();
    // The QIcon owns the engine. The guarded pointer turns null if the base style is destroyed
    // first, and the icon is then empty.
    return QIcon(new IconMadeWhenUsed([style = QPointer<QStyle>(baseStyle()), standardIcon, direction] {
        return style ? style->standardIcon(standardIcon, &direction) : QIcon();
    }));
}
