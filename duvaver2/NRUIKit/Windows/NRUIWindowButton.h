#pragma once
// A borderless image button of a window's title bar (close, minimise, zoom, full screen): one image
// per state (enabled in the key window, enabled in another window, disabled, rollover, pressed).
// While the pointer is within 4 points of any button of its group (QVWindowButtonGroup), every
// enabled button of the group shows its rollover image, also in windows that are not key. The
// button hides while its window is in full screen. What it does is set by the window that installs
// it (target and action). Made with windowButtonWithSize; owned by its parent widget; main thread.

#include "duvaver2/NRUIKit/Windows/QVWindowButtonGroup.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowStateObserver.h"

#include <QSizeF>
#include <QString>

class NRUIWindowButton : public uip::View {
public:
    // An empty identifier stands for the default group.
    static NRUIWindowButton* windowButtonWithSize(const QSizeF& size, const QString& groupIdentifier,
                                                  QWidget* parent = nullptr);

    // A plain store: the button keeps following the group it joined when it was made.
    const QString& groupIdentifier() const { return m_groupIdentifier; }
    void setGroupIdentifier(const QString& identifier) { m_groupIdentifier = identifier; }
    QVWindowButtonGroup& group() const { return QVWindowButtonGroup::groupWithIdentifier(m_groupIdentifier); }

    // Plain stores: a new image shows from the next update.
    const uip::Image& activeImage() const { return m_activeImage; }
    void setActiveImage(const uip::Image& image) { m_activeImage = image; }
    const uip::Image& activeNotKeyWindowImage() const { return m_activeNotKeyWindowImage; }
    void setActiveNotKeyWindowImage(const uip::Image& image) { m_activeNotKeyWindowImage = image; }
    const uip::Image& inactiveImage() const { return m_inactiveImage; }
    void setInactiveImage(const uip::Image& image) { m_inactiveImage = image; }
    const uip::Image& rolloverImage() const { return m_rolloverImage; }
    void setRolloverImage(const uip::Image& image) { m_rolloverImage = image; }
    // Shown instead of the current image while the button is held down.
    const uip::Image& pressedImage() const { return m_pressedImage; }
    void setPressedImage(const uip::Image& image) { m_pressedImage = image; }

    // The image shown when the button is not held down.
    const uip::Image& image() const { return m_image; }
    bool isHighlighted() const { return m_highlighted; }

    bool isEnabled() const { return m_enabled; }
    // Shows the active or the disabled image at once, without the key and rollover tests.
    void setEnabled(bool enabled);
    bool isControlEnabled() const override { return m_enabled; }

    void updateImage();
    void updateActiveImage();
    void updateRollOverImage();

protected:
    NRUIWindowButton(const QSizeF& size, const QString& groupIdentifier, QWidget* parent);
    friend class uip::View;

    void setup() override;
    void drawContent(uip::Canvas& canvas) override;
    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void mouseEntered(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void viewDidEndLiveResize() override;
    bool event(QEvent* event) override;
    // Hover counts in every window, key or not.
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setShownImage(const uip::Image& image);
    void setHighlighted(bool highlighted);
    bool isWindowKey() const;

    QString m_groupIdentifier;
    uip::Image m_activeImage;
    uip::Image m_activeNotKeyWindowImage;
    uip::Image m_inactiveImage;
    uip::Image m_rolloverImage;
    uip::Image m_pressedImage;
    uip::Image m_image;
    bool m_enabled = true;
    bool m_highlighted = false;
    foundation::NotificationCenter::Observer m_groupObservation;
    uip::WindowStateObserver m_windowObserver;
};
