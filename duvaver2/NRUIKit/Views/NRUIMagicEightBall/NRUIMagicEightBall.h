#pragma once
// The toolkit's answer ball: a dark disc with a lighter triangle in its middle, in which a short
// answer is written. Every click draws a new answer at random from a list (twenty by default) and
// shows it with a cross-fade; it sends no action. With an empty list it shows its prompt. Made with
// uip::View::create<NRUIMagicEightBall>(frame, parent); owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Font.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class NRUIMagicEightBall : public NRUIView {
public:
    static QString defaultPrompt() { return QStringLiteral("ask away"); }

    QStringList answers() const;
    // Takes effect at the next click.
    void setAnswers(const QStringList& answers);
    // The answer shown: the last one drawn, or the prompt.
    const QString& answer() const { return m_lastAnswer; }
    // Every answer, the one shown included, has the same chance.
    void generateAnswer();

    const uip::Layer& answerLayer() const { return *m_answerLayer; }
    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIMagicEightBall(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void frameDidChange() override;
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;
    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

private:
    void updateLayerFrames();
    void drawAnswer(uip::Canvas& canvas);
    uip::Path trianglePathInRect(const QRectF& rect) const;

    // The answer's text attributes.
    uip::Font m_font;
    uip::Color m_textColor;
    std::shared_ptr<uip::Layer> m_answerLayer;
    QString m_lastAnswer;
    mutable std::mutex m_answersMutex;
    QStringList m_answers;
};
