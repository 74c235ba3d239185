/*
 * Shows a disc with a triangle on it that carries a randomly chosen answer. Releasing the mouse
 * picks a new m_lastAnswer and marks the answer layer for display; the layer then calls back
 * through drawLayerInContext into drawAnswer. The disc belongs to the view's own drawing, so a new
 * answer repaints just the layer. The list of answers is guarded by a mutex and handed out as a
 * copy.
 */
#include "duvaver2/NRUIKit/Views/NRUIMagicEightBall/NRUIMagicEightBall.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Canvas.h"

#include <QFontMetricsF>
#include <QRandomGenerator>

#include <algorithm>

NRUIMagicEightBall::NRUIMagicEightBall(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_font(NRUIDefaultFontWithSize(NRUIDefaultFontSize())),
      m_textColor(NRUIColor::uiLabelFontColorWithLevel(0)), m_lastAnswer(defaultPrompt()) {
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-2), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(1), kNRUIFillColorNormal);
    setAnswers({"It is certain",
                "It is decidedly so",
                "Without a doubt",
                "Yes definitely",
                "You may rely on it",
                "As I see it, yes",
                "Most likely",
                "Outlook good",
                "Yes",
                "Signs point to yes",
                "Reply hazy try again",
                "Ask again later",
                "Better not tell you now",
                "Cannot predict now",
                "Concentrate and ask again",
                "Don't count on it",
                "My reply is no",
                "My sources say no",
                "Outlook not so good",
                "Very doubtful"});
    // The layer has to exist before updateLayerFrames, which dereferences it, and needs its
    // delegate before it is asked to display, since this view draws its content.
    m_answerLayer = std::make_shared<uip::Layer>();
    m_answerLayer->setDelegate(static_cast<QObject*>(this));
    updateLayerFrames();
    layer().addSublayer(m_answerLayer);
    m_answerLayer->setNeedsDisplay();
}

QStringList NRUIMagicEightBall::answers() const {
    std::lock_guard lock(m_answersMutex);
    return m_answers;
}

void NRUIMagicEightBall::setAnswers(const QStringList& answers) {
    std::lock_guard lock(m_answersMutex);
    m_answers = answers;
}

// An empty list has nothing to draw from: the prompt comes back.
void NRUIMagicEightBall::generateAnswer() {
    // Choosing from a copy means a setAnswers call on another thread cannot change the size
    // between the remainder and the lookup, and the lock is not held meanwhile.
    const QStringList choices = answers();
    if (choices.isEmpty()) {
        m_lastAnswer = defaultPrompt();
        return;
    }
    // The remainder keeps the index in range: with 20 answers a draw of 47 gives index 7, "Outlook
    // good". The same answer can come twice running. The empty check above also prevents a
    // remainder by zero.
    m_lastAnswer = choices[static_cast<qsizetype>(QRandomGenerator::global()->generate() %
                                                  static_cast<quint32>(choices.size()))];
}

// Claims the press, so the release comes here too.
void NRUIMagicEightBall::mouseDown(const uip::Event& /*event*/) {}

void NRUIMagicEightBall::mouseUp(const uip::Event& /*event*/) {
    generateAnswer();
    m_answerLayer->setNeedsDisplay();
}

void NRUIMagicEightBall::frameDidChange() {
    NRUIView::frameDidChange();
    // The layer's frame is computed from the view's bounds, so it has to be set again after each
    // change of size.
    updateLayerFrames();
    setNeedsDisplay();
}

// Two thirds of the disc wide, lifted by an eleventh of its height above the centre.
void NRUIMagicEightBall::updateLayerFrames() {
    const double width = bounds().width(), height = bounds().height();
    const double w = 2 * std::min(width, height) / 3;
    // The height is about 0.85 of the width, close to an equilateral triangle. In a view of 120 by
    // 120, w is 80 and h about 68, which puts the layer at x = 20 and y = 6.2 + 26 = 32.2.
    const double h = w - w / static_cast<double>(6.66f);
    m_answerLayer->setFrame({(width - w) / 2, h / 11 + (height - h) / 2, w, h});
}

uip::Path NRUIMagicEightBall::trianglePathInRect(const QRectF& rect) const {
    // The triangle stands on its base, with y pointing up and each corner cut by a point. For a
    // rectangle of 80 by 68 at the origin the tip is flat from x = 39.5 to 40.5 and the base runs
    // from 1 to 79.
    const double a = rect.x(), d = rect.y(), b = rect.width(), c = rect.height();
    uip::Path triangle;
    triangle.moveTo({a, d + 1});
    triangle.lineTo({a + (b - 1) / 2, d + c});
    triangle.lineTo({a + (b + 1) / 2, d + c});
    triangle.lineTo({a + b, d + 1});
    triangle.lineTo({a + b - 1, d});
    triangle.lineTo({a + 1, d});
    triangle.closePath();
    return triangle;
}

uip::Path NRUIMagicEightBall::bezierPathForKey(const QString& key) const {
    if (key == kNRUIBackgroundPath) {
        // A centred square on the shorter side keeps the disc round in a view that is not square.
        const double side = std::min(bounds().width(), bounds().height());
        return uip::Path::oval(NRUICenterRectInRect({0, 0, side, side}, bounds()));
    }
    // Uses the layer's bounds, not its frame, because drawAnswer paints in the layer's own
    // coordinates.
    if (key == kNRUIFillPath) return trianglePathInRect(m_answerLayer->bounds());
    return NRUIView::bezierPathForKey(key);
}

void NRUIMagicEightBall::drawContent(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
}

void NRUIMagicEightBall::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    if (&layer == m_answerLayer.get())
        drawAnswer(canvas);
    else
        NRUIView::drawLayerInContext(layer, canvas);
}

// The text sits in the wide lower part of the triangle.
void NRUIMagicEightBall::drawAnswer(uip::Canvas& canvas) {
    const uip::Path triangle = bezierPathForKey(kNRUIFillPath);
    canvas.fill(triangle, colorForKey(kNRUIFillColorNormal));
    const QRectF box = NRUIInsetRect(triangle.bounds(), 4);
    // Measures with the font used for drawing and wraps at the width of the box, so the rectangle
    // has room for each line of a long answer.
    const QSizeF wrapped =
        QFontMetricsF(m_font.qFont())
            .boundingRect(QRectF(QPointF(), box.size()), Qt::AlignHCenter | Qt::TextWordWrap, m_lastAnswer)
            .size();
    const QRectF text = NRUICenterRectInRect({{}, wrapped}, box).translated(0, -wrapped.height());
    uip::AttributedString(m_lastAnswer, m_font, m_textColor, Qt::AlignHCenter).draw(canvas, text);
}
