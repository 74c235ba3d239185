// A layer that draws one line of text in its bounds, from the top, elided at the end when it
// does not fit. Main thread only, like every layer.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Layer.h"

#include <QString>

namespace uip {

class TextLayer : public Layer {
public:
    enum class Alignment { Left, Center, Right };

    TextLayer();

    const QString& string() const { return m_string; }
    void setString(const QString& string);
    void setFont(const Font& font);
    void setForegroundColor(const Color& color);
    void setAlignmentMode(Alignment alignment);

protected:
    void drawInContext(Canvas& canvas) override;

private:
    QString m_string;
    Font m_font = Font::systemFont(11);
    Color m_foregroundColor = Color::white(1.0f);
    Alignment m_alignment = Alignment::Left;
};

} // namespace uip
