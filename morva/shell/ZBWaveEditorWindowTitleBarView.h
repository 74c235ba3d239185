#pragma once
// The editor window's title bar: a grey gradient with a light top line and a dark bottom line, and
// two anchors the window controller fills: one centred for the time display and one at the right
// edge for the device button. Made with uip::View::create; owned by its window; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "duvaver2/NRUIKit/Windows/NRUITitlebarView.h"
#include "morva/shell/ZBAnchorView.h"
#include "platform/ui/Gradient.h"

#include <QPointer>

#include <optional>

class ZBWaveEditorWindowTitleBarView : public NRUITitlebarView {
public:
    static constexpr double kLCDAnchorWidth = 367;
    static constexpr double kLCDAnchorHeight = 48;
    static constexpr double kDeviceAnchorSide = 48;

    ZBAnchorView* lcdAnchorView() const { return m_lcdAnchorView; }
    ZBAnchorView* deviceButtonAnchorView() const { return m_deviceAnchorView; }

    bool isExcludedFromWindowsMenu() const { return false; }
    bool canBecomeMainWindow() const { return true; }

    // Makes the two anchors the first time the view is in a window; later moves keep them.
    void viewDidMoveToSuperview() override;

protected:
    explicit ZBWaveEditorWindowTitleBarView(QWidget* parent = nullptr) : NRUITitlebarView(parent) {}
    friend class uip::View;

    void drawContent(uip::Canvas& canvas) override;

private:
    std::optional<uip::Gradient> m_backgroundGradient;
    QPointer<ZBAnchorView> m_lcdAnchorView;
    QPointer<ZBAnchorView> m_deviceAnchorView;
};
