#pragma once
// The toolkit's themed single-line text entry: a QLineEdit that its NRUITextFieldCell draws (the
// bezel, the text line centred in it, the theme's text, placeholder and selection colours). It
// adopts the theming protocol only for its brightness, which it hands to its cell; it keeps no
// colours under keys. The insertion point is drawn in the text colour.
// Owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextFieldCell.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUserInterface.h"

#include <QLineEdit>

#include <memory>

class NRUITextField : public QLineEdit, public NRUserInterface {
public:
    explicit NRUITextField(QWidget* parent = nullptr);
    ~NRUITextField() override;

    // A fresh cell in place of the current one, with the field's text, editable flag, alignment
    // and placeholder; the font goes back to the toolkit's default.
    void configure();
    NRUITextFieldCell& cell() { return *m_cell; }
    const NRUITextFieldCell& cell() const { return *m_cell; }
    // Shows the cell's current settings (colours, font, text line) after they were changed.
    void applyCell();

    void setPlaceholderString(const QString& placeholder);

    // Selects the whole text just after the field takes the focus.
    bool selectTextOnFocus() const { return m_selectTextOnFocus; }
    void setSelectTextOnFocus(bool select) { m_selectTextOnFocus = select; }
    // The field has the keyboard focus in the active window.
    bool isTextFieldInFocus() const;

    int64_t brightness() const override { return m_brightness; }
    void setBrightness(int64_t level) override;
    void drawContent(uip::Canvas&) override {}
    uip::Path bezierPathForKey(const QString& key) const override;
    QStringList allColorKeys() const override { return {}; }
    void setColorForKey(const uip::Color&, const QString&) override {}
    // The theme's error colour for every key.
    uip::Color colorForKey(const QString& key) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Around the bezel while the field has the keyboard focus in the key window.
    void drawFocusRing(uip::Canvas& canvas) const;
    static constexpr double kFocusRingWidth = 2;
    // The text line of the cell, as the line edit's margins; set only when they change.
    void updateTextMargins();

    std::unique_ptr<NRUITextFieldCell> m_cell;
    bool m_selectTextOnFocus = false;
    int64_t m_brightness = 0;
};
