#pragma once
// A toolkit button that opens a menu and shows the title of the chosen item; a new title rises in
// from below while the old one rises out at the top. It may show a small icon at its left and a
// drop-down triangle at its right, with a divider line before it. The button sends no action of
// its own: the chosen item sends its action, after the button has taken the new selection. The
// menu is also the button's context menu. NRUIToolbarPopupButton is the capsule-shaped variant
// for tool bars whose menu pulls down.
// Made with uip::View::create<T>(frame, parent); owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "platform/ui/Image.h"

#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;

class NRUIPopupButton : public NRUIButton {
public:
    // The button keeps the menu; the selection stays when it names an item of the new menu, else
    // the first item is selected.
    void setMenu(std::shared_ptr<QMenu> menu);
    const std::shared_ptr<QMenu>& menu() const { return m_menu; }
    int64_t selectedItemIndex() const { return m_selectedItemIndex; }
    // An index outside the menu is refused with a warning.
    void setSelectedItemIndex(int64_t index);

    // Slides the new title in over 0.25 s; the same title changes nothing.
    void animateToNewTitle(const QString& title);
    double textAnimationValue() const { return m_textAnimationValue; }
    void setTextAnimationValue(double value);
    bool textIsAnimating() const { return m_textIsAnimating; }

    // A pop-up button is never a switch.
    void setIsSwitch(bool) override {}
    void setState(uint64_t state) override;

    const uip::Image& icon() const { return m_icon; }
    void setIcon(const uip::Image& icon);
    void setIcon(const QString& name) { setIcon(uip::Image::named(name)); }
    bool showsIcon() const { return m_showsIcon; }
    void setShowsIcon(bool shows);
    // None before an icon is first shown.
    const uip::Layer* iconLayer() const { return m_iconLayer.get(); }
    // Grown by 3 points on each side on hover and by 7 while pressed.
    double iconLayerInset() const;
    QRectF iconLayerFrame() const;

    // The setters of the flags do not redraw.
    bool showsDropDownIcon() const { return m_showsDropDownIcon; }
    void setShowsDropDownIcon(bool shows) { m_showsDropDownIcon = shows; }
    bool showsDivider() const { return m_showsDivider; }
    void setShowsDivider(bool shows) { m_showsDivider = shows; }
    const uip::Image& dropdownIcon() const { return m_dropdownIcon; }
    void setDropdownIcon(const uip::Image& icon) { m_dropdownIcon = icon; }

    // Where the new and the old title are drawn at slide fraction t.
    QRectF titleRectAt(double t) const;
    std::optional<QRectF> oldTitleRectAt(double t) const;

    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIPopupButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual bool pullsDown() const { return false; }
    void drawTitle(uip::Canvas& canvas) override;
    void drawDropdownIcon(uip::Canvas& canvas);
    void drawDivider(uip::Canvas& canvas);
    // The image's silhouette squeezed into 7 x 5 points in the title's colour.
    uip::Image tintImage(const uip::Image& image, double scale) const;
    void updateIconLayer();

    // Marks the selected item, and only it.
    void menuWillOpen(QMenu& menu);
    // Selects the chosen item (none when the menu was dismissed) and leaves the pressed state.
    void menuDidClose(QMenu& menu, QAction* chosen);

    void mouseUp(const uip::Event& event) override;
    void rightMouseDown(const uip::Event& event) override;
    void viewDidChangeBackingProperties() override;

private:
    QRectF titleArea() const;
    // Runs the menu through show with the open and close handling around it.
    void runMenu(const std::function<QAction*(QMenu&, const std::function<void(QAction*)>&)>& show);

    std::shared_ptr<uip::Layer> m_iconLayer;
    QString m_oldTitle;
    std::optional<uip::AttributedString> m_titleString;
    std::optional<uip::AttributedString> m_oldTitleString;
    QSizeF m_iconSize{16, 16};
    double m_textAnimationDuration = 0.25;
    bool m_textIsAnimating = false;
    std::shared_ptr<QMenu> m_menu;
    bool m_showsIcon = false;
    bool m_showsDropDownIcon = true;
    bool m_showsDivider = false;
    int64_t m_selectedItemIndex = 0;
    uip::Image m_icon;
    uip::Image m_dropdownIcon;
    double m_textAnimationValue = 1;
};

class NRUIToolbarPopupButton : public NRUIPopupButton {
public:
    // kNRUIBezelPath: a capsule.
    uip::Path bezierPathForKey(const QString& key) const override;

protected:
    explicit NRUIToolbarPopupButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    bool pullsDown() const override { return true; }
};
