#pragma once
// The toolkit's titled container: a themed frame (style 0: a rounded line whose top edge runs
// through the header, open behind the title and the button) or header strip (styles 1 to 3, the
// sidebar styles; 2 and 3 add a footer strip) around a tinted body, with a title and, when an
// action icon is set, a header button at the right end of the header. The button hovers and
// presses with animated colours and icon size, and on release either pops up its menu, whose chosen
// item stays ticked, or sends the view's action to its target. Every part is drawn through the
// base view's path and colour keys. Made with uip::View::create<NRUIBox>(frame, parent); owned by
// its parent; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <QMenu>
#include <QPointer>
#include <QSizeF>

#include <memory>
#include <optional>

class NRUIBox : public NRUIView {
public:
    // The header button's states.
    enum ButtonState : uint64_t { Normal = 0, Active = 1, Hover = 2, Disabled = 3 };
    // The title's foreground colour, font and alignment, rebuilt by updateTitleAttributes.
    struct TitleAttributes {
        uip::Color color;
        uip::Font font;
        Qt::Alignment alignment;
    };

    uint64_t boxStyle() const { return m_boxStyle; }
    // Styles 1 to 3 give the sidebar colours to the colours the owner has not set.
    void setBoxStyle(uint64_t style);
    // No title (or a single space) draws none and leaves the frame line closed.
    const std::optional<QString>& title() const { return m_title; }
    void setTitle(const std::optional<QString>& title) { m_title = title; }
    double fontSize() const { return m_fontSize; }
    // The current face at the size (the default font without one); rebuilds the title attributes.
    void setFontSize(double size);
    const std::optional<uip::Font>& font() const { return m_font; }
    // Stores only: the drawn title changes when the attributes are next rebuilt.
    void setFont(const uip::Font& font) { m_font = font; }
    // 0 left, 1 right, 2 centred, 3 justified, 4 natural.
    uint64_t alignment() const { return m_alignment; }
    void setAlignment(uint64_t alignment);
    QSizeF titleOffset() const { return m_titleOffset; }
    void setTitleOffset(const QSizeF& offset) { m_titleOffset = offset; }
    const TitleAttributes& titleAttributes() const { return *m_titleAttributes; }
    void updateTitleAttributes();
    uip::Color titleColor() const;

    const std::optional<uip::Color>& foreGroundColor() const { return m_foreGroundColor; }
    // The frame, header and button colour; hover shows it one level brighter.
    void setForeGroundColor(const uip::Color& color);
    const std::optional<uip::Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const uip::Color& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }

    // A null image removes the header button.
    const uip::Image& actionIcon() const { return m_actionIcon; }
    void setActionIcon(const uip::Image& icon);
    bool showButtonBezel() const { return m_showButtonBezel; }
    void setShowButtonBezel(bool show) { m_showButtonBezel = show; }
    bool tintIcon() const { return m_tintIcon; }
    // Turning it on tints the current icon; turning it off shows nothing new until a new icon.
    void setTintIcon(bool tint);
    bool resizeIcon() const { return m_resizeIcon; }
    void setResizeIcon(bool resize) { m_resizeIcon = resize; }
    QSizeF iconSize() const;
    // Null while there is no action icon.
    const uip::Layer* iconLayer() const { return m_iconLayer.get(); }
    void updateIconLayer();

    // The header menu, also the box's context menu; the box becomes its parent when it has none.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu);
    int64_t selectedItemIndex() const { return m_selectedItemIndex; }
    void setSelectedItemIndex(int64_t index) { m_selectedItemIndex = index; }
    // Ticks only the selected item.
    void menuWillOpen();
    // The chosen item, if any, becomes the selected one.
    void menuDidClose(QAction* chosen);

    uint64_t state() const { return m_state; }
    // Fades the button's colour from the old state's to the new one's over animationDuration.
    void setState(uint64_t state);
    double animationValue() const { return m_animationValue; }
    void setAnimationValue(double value);
    double animationDuration() const;
    uip::Color buttonColor() const;
    uip::Color buttonColorForState(uint64_t state) const;

    QRectF boxBounds() const { return bounds(); }
    QRectF titleRect() const;
    QRectF buttonRect() const;
    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIBox(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawBackground(uip::Canvas& canvas);
    virtual void drawTitle(uip::Canvas& canvas);
    virtual void drawButtonBezel(uip::Canvas& canvas);

    void mouseEntered(const uip::Event& event) override;
    void mouseMoved(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void rightMouseDown(const uip::Event& event) override;
    void viewDidChangeBackingProperties() override;

private:
    bool isSidebarStyle() const { return m_boxStyle >= 1 && m_boxStyle <= 3; }
    bool hasTitle() const { return m_title && *m_title != QStringLiteral(" "); }
    // Pops up the menu at the release point, or sends the action.
    void fire(const uip::Event& event);
    void tintImage();
    // The frame line's outline in style 0, and the inside it surrounds.
    QRectF defaultStyleOuterRect() const;
    QRectF defaultStyleInnerRect() const;
    uip::Path defaultStyleFillPath() const;
    uip::Path defaultStyleButtonPath() const;
    uip::Path sidebarStyleFillPath() const;
    uip::Path sidebarStyleBackgroundPath() const;
    uip::Path sidebarStyleButtonPath() const;

    std::shared_ptr<uip::Layer> m_iconLayer;
    std::optional<TitleAttributes> m_titleAttributes;
    uip::Image m_normalImage, m_hoverImage, m_activeImage;
    std::optional<uip::Font> m_font;
    uint64_t m_oldButtonState = Normal;
    double m_lineWidth = 3;
    double m_headerHeight = 24;
    double m_shadowHeight = 1;
    double m_buttonWidth = 32;
    double m_inAnimationDuration = 0.25;
    double m_outAnimationDuration = 0.5;
    QPointer<QMenu> m_menu;
    bool m_showButtonBezel = true;
    bool m_tintIcon = false;
    bool m_resizeIcon = true;
    uint64_t m_boxStyle = 0;
    std::optional<QString> m_title;
    double m_fontSize = 0;
    uint64_t m_alignment = 0;
    uip::Image m_actionIcon;
    std::optional<uip::Color> m_foreGroundColor;
    std::optional<uip::Color> m_backgroundColor;
    double m_cornerRadius = 4;
    int64_t m_selectedItemIndex = 0;
    uint64_t m_state = Normal;
    double m_animationValue = 0;
    QSizeF m_titleOffset;
};
