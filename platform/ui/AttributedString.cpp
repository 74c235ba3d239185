/*
 * Measures and draws a text in one font, color and alignment. Measuring treats the text as one
 * unwrapped line and keeps the answers in a cache shared by all strings, emptied when the fonts or
 * the application object change. Drawing wraps the text into the rectangle, shows the lines that
 * fit and, where text is left over or too wide, lays out the last visible line again with an
 * ellipsis.
 */
#include "platform/ui/AttributedString.h"

#include "platform/ui/Canvas.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QTextLayout>

#include <limits>

namespace uip {

AttributedString::AttributedString(QString text, Font font, Color color, Qt::Alignment alignment)
    : m_text(std::move(text)), m_font(std::move(font)), m_color(color), m_alignment(alignment) {}

namespace {

using LineMetrics = AttributedString::LineMetrics;

// Gives nothing when the layout yields no line. The width set is so large that the line does not
// wrap, and naturalTextWidth() then tells what the text really takes.
std::optional<LineMetrics> measureLine(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return std::nullopt;
    }
    line.setLineWidth(std::numeric_limits<qreal>::max() / 4);
    layout.endLayout();
    return LineMetrics{line.naturalTextWidth(), line.ascent(), line.descent()};
}

struct MeasuredText {
    QString text;
    QFont font;
    bool operator==(const MeasuredText&) const = default;
};

// QHash finds this by argument-dependent lookup, so it stays in the key's namespace. It must cover
// no field that operator== ignores, or equal keys would miss each other.
size_t qHash(const MeasuredText& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font);
}

// Views measure the same few labels again and again (each level meter its scale, each button its
// title), and laying out a line shapes it anew each time. The answers hold until the installed
// fonts change; a font's own attributes are all in its key.
class LineMetricsCache {
public:
    // Returns a copy, so a later clearing does not touch it. A text that yielded no line is
    // remembered too, as an empty optional.
    std::optional<LineMetrics> metrics(const QString& text, const QFont& font) {
        watchForFontChanges();
        const MeasuredText key{text, font};
        const auto known = m_metrics.constFind(key);
        if (known != m_metrics.constEnd()) return *known;
        if (m_metrics.size() >= kMostKept) m_metrics.clear();
        return *m_metrics.insert(key, measureLine(text, font));
    }

private:
    // Far more than a window's texts; past it the cache starts again.
    static constexpr qsizetype kMostKept = 1024;

    // A new application object starts with the fonts as they are now.
    void watchForFontChanges() {
        auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        // The QPointer turns null when its application is destroyed, so a new one at the same
        // address is still noticed.
        if (m_watched == application) return;
        m_metrics.clear();
        m_watched = application;
        if (!application) return;
        // With the application as context the connection ends with it, so each new application
        // needs its own.
        QObject::connect(application, &QGuiApplication::fontDatabaseChanged, application,
                         [this] { m_metrics.clear(); });
    }

    QHash<MeasuredText, std::optional<LineMetrics>> m_metrics;
    QPointer<QGuiApplication> m_watched;
};

} // namespace

std::optional<AttributedString::LineMetrics> AttributedString::lineMetrics() const {
    if (m_text.isEmpty()) return std::nullopt;
    // Has no lock, so calls must not overlap across threads.
    static LineMetricsCache cache;
    return cache.metrics(m_text, m_font.qFont());
}

void AttributedString::draw(Canvas& canvas, const QRectF& rect) const {
    // Written as a negation so that a NaN width is refused too.
    if (m_text.isEmpty() || !(rect.width() > 0)) return;
    canvas.drawUpright(rect, [&](QPainter& painter, const QRectF& local) {
        QTextOption option(m_alignment);
        option.setWrapMode(QTextOption::WordWrap);
        QTextLayout layout(m_text, m_font.qFont());
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        QTextLine lastVisible;
        bool textRemains = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(local.width());
            // The first line is always shown, even in a rectangle shorter than a line.
            if (lastVisible.isValid() && y + line.height() > local.height()) {
                textRemains = true;
                break;
            }
            line.setPosition(QPointF(0, y));
            y += line.height();
            lastVisible = line;
        }
        layout.endLayout();
        if (!lastVisible.isValid()) return;

        painter.setPen(m_color.toQColor());
        const int lastStart = lastVisible.textStart();
        // Word wrap does not break inside a word, so a single long word can be wider than the
        // rectangle.
        const bool lastTooWide = lastVisible.naturalTextWidth() > local.width();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Stops before the last visible line, which is drawn shortened below, and so also
            // before the line that did not fit, which the layout still holds without a position.
            if (line.textStart() >= lastStart && (textRemains || lastTooWide)) break;
            line.draw(&painter, QPointF(0, 0));
        }
        if (!textRemains && !lastTooWide) return;

        const QFontMetricsF metrics(m_font.qFont());
        // Takes all the text from the last line's start, not just that line, so that there is
        // something to cut and the ellipsis appears. simplified() turns line breaks into spaces.
        const QString elided =
            metrics.elidedText(m_text.mid(lastStart).simplified(), Qt::ElideRight, local.width());
        QTextLayout lastLayout(elided, m_font.qFont());
        QTextOption lastOption(m_alignment);
        lastOption.setWrapMode(QTextOption::NoWrap);
        lastLayout.setTextOption(lastOption);
        lastLayout.beginLayout();
        QTextLine line = lastLayout.createLine();
        line.setLineWidth(local.width());
        // Puts the shortened line at the height of the one it replaces.
        line.setPosition(QPointF(0, lastVisible.y()));
        lastLayout.endLayout();
        lastLayout.draw(&painter, QPointF(0, 0));
    });
}

} // namespace uip
