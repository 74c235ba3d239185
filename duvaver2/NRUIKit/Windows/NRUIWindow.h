#pragma once
// The toolkit's document window: a frameless top-level window that draws its own title bar (a
// themed gradient, the title centred in the toolkit font, its own traffic-light buttons) and
// background. The title bar can be taller than the platform's, can host any view (a subclass of
// NRUITitlebarView), collapses in full screen, moves the window (QVTitlebarContainer), and sheets
// hang from its bottom edge. Invisible margins along the edges resize the window.
// The application tracks the main window itself: the last active window that can become main
// (panels cannot); a window is drawn as main while it is the main window and the application is
// active. Children are placed in the window's y-up coordinates. Owns its title bar, buttons and
// content view; main thread only.

#include "duvaver2/NRUIKit/Windows/NRUITitlebarImage.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindowButton.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindowDelegateProxy.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Path.h"
#include "platform/ui/Responder.h"
#include "platform/ui/WindowMover.h"
#include "platform/ui/WindowResizeMargins.h"
#include "platform/ui/WindowStateObserver.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class QDialog;
class QVTitlebarContainer;

// Every window replaces the platform's close, minimise and zoom buttons with its own.
inline constexpr bool NRUIWindowUsesCustonTrafficLights = true;

// The title's shadow; drawn sharp (no blur).
struct NRUITitleShadow {
    uip::Color color;
    QSizeF offset;
};

class NRUIWindow : public QWidget, public uip::Responder {
public:
    enum StyleMask : uint64_t {
        Titled = 1 << 0,
        Closable = 1 << 1,
        Miniaturizable = 1 << 2,
        Resizable = 1 << 3,
        FullScreen = 1 << 14, // reported while the window is in full screen; never stored
    };
    // Our constants for what the original platform measured of its own title bar and buttons.
    static constexpr double kPlatformTitlebarHeight = 22;
    static constexpr double kDefaultTrafficLightLeftMargin = 8;
    static constexpr double kDefaultTrafficLightSeparation = 6;
    // The corners of a window that is neither zoomed nor full screen.
    static constexpr double kWindowCornerRadius = 4;

    // Called with drawn-as-main, the title bar's bounds and its clipping path (top corners rounded);
    // replaces the default title bar drawing.
    using TitleBarDrawingBlock = std::function<void(uip::Canvas&, bool drawnAsMain, const QRectF& bounds,
                                                    const uip::Path& clippingPath)>;

    // The content rectangle in screen coordinates; the window adds the platform's title bar height
    // above it.
    NRUIWindow(const QRect& contentRect, uint64_t styleMask, QWidget* parent = nullptr);
    ~NRUIWindow() override;

    // The window that is main now; nullptr when none is.
    static NRUIWindow* mainWindow();
    bool isMainWindow() const { return mainWindow() == this; }
    bool isKeyWindow() const { return isActiveWindow(); }
    // Main window and active application: the title and separator colours and the enabled title
    // bar controls follow it.
    bool isDrawnAsMain() const;
    virtual bool canBecomeMainWindow() const { return true; }
    bool isExcludedFromWindowsMenu() const { return false; }

    uint64_t styleMask() const;
    void setStyleMask(uint64_t styleMask);
    bool inFullScreen() const { return windowState() & Qt::WindowFullScreen; }
    bool isMovableByWindowBackground() const { return m_movableByWindowBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByWindowBackground = movable; }

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    std::shared_ptr<NRUIWindowDelegate> delegate() const { return m_delegateProxy.secondaryDelegate(); }
    void setDelegate(std::weak_ptr<NRUIWindowDelegate> delegate) {
        m_delegateProxy.setSecondaryDelegate(std::move(delegate));
    }

    // The view below the title bar, filling the window under it; the window owns it.
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);
    void setMinSize(const QSize& size);
    void setMaxSize(const QSize& size);

    QWidget* titleBarView() const { return m_titleBarView; }
    // Ignores nullptr and the current view; the previous view is destroyed after the current event.
    void setTitleBarView(QWidget* view);
    QVTitlebarContainer* titleBarContainer() const { return m_titleBarContainer; }

    double titleBarHeight() const { return m_titleBarHeight; }
    void setTitleBarHeight(double height);
    bool hideTitleBarInFullScreen() const { return m_hideTitleBarInFullScreen; }
    void setHideTitleBarInFullScreen(bool hide) { m_hideTitleBarInFullScreen = hide; }
    bool showsTitleInFullscreen() const { return m_showsTitleInFullscreen; }
    void setShowsTitleInFullscreen(bool shows) { m_showsTitleInFullscreen = shows; }
    bool showsBaselineSeparator() const { return m_showsBaselineSeparator; }
    void setShowsBaselineSeparator(bool shows);
    bool drawsTitleTextFontShadow() const { return m_drawsTitleTextFontShadow; }
    void setDrawsTitleTextFontShadow(bool draws) { m_drawsTitleTextFontShadow = draws; }
    bool centerFullScreenButton() const { return m_centerFullScreenButton; }
    void setCenterFullScreenButton(bool center);
    bool centerTrafficLightButtons() const { return m_centerTrafficLightButtons; }
    void setCenterTrafficLightButtons(bool center);
    bool verticalTrafficLightButtons() const { return m_verticalTrafficLightButtons; }
    void setVerticalTrafficLightButtons(bool vertical);
    // Kept for the platform's own title controls, which a frameless window does not have.
    bool verticallyCenterTitle() const { return m_verticallyCenterTitle; }
    void setVerticallyCenterTitle(bool center);
    // Kept and observed (a change redraws); the title drawing does not consult it.
    bool showsTitle() const { return m_showsTitle; }
    void setShowsTitle(bool shows);
    bool drawsTitleBarNoise() const { return m_drawsTitleBarNoise; }
    void setDrawsTitleBarNoise(bool draws) { m_drawsTitleBarNoise = draws; }

    int64_t brightness() const { return m_brightness; }
    // Re-derives the title colours, the background colour and the title bar image at the level.
    void setBrightness(int64_t level);
    const uip::Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const uip::Color& color);

    const std::optional<uip::Font>& titleFont() const { return m_titleFont; }
    void setTitleFont(std::optional<uip::Font> font) { m_titleFont = std::move(font); }
    const std::optional<uip::Color>& titleTextColor() const { return m_titleTextColor; }
    void setTitleTextColor(std::optional<uip::Color> color) { m_titleTextColor = std::move(color); }
    const std::optional<uip::Color>& inactiveTitleTextColor() const { return m_inactiveTitleTextColor; }
    void setInactiveTitleTextColor(std::optional<uip::Color> color) {
        m_inactiveTitleTextColor = std::move(color);
    }
    const std::optional<NRUITitleShadow>& titleTextShadow() const { return m_titleTextShadow; }
    void setTitleTextShadow(std::optional<NRUITitleShadow> shadow) { m_titleTextShadow = std::move(shadow); }
    double titleTextXOffset() const { return m_titleTextXOffset; }
    void setTitleTextXOffset(double offset) { m_titleTextXOffset = offset; }
    double titleTextYOffset() const { return m_titleTextYOffset; }
    void setTitleTextYOffset(double offset) { m_titleTextYOffset = offset; }
    double titleTextKerning() const { return m_titleTextKerning; }
    void setTitleTextKerning(double kerning) { m_titleTextKerning = kerning; }
    const std::optional<uip::Color>& baselineSeparatorColor() const { return m_baselineSeparatorColor; }
    void setBaselineSeparatorColor(std::optional<uip::Color> color) {
        m_baselineSeparatorColor = std::move(color);
    }
    const std::optional<uip::Color>& inactiveBaselineSeparatorColor() const {
        return m_inactiveBaselineSeparatorColor;
    }
    void setInactiveBaselineSeparatorColor(std::optional<uip::Color> color) {
        m_inactiveBaselineSeparatorColor = std::move(color);
    }
    const TitleBarDrawingBlock& titleBarDrawingBlock() const { return m_titleBarDrawingBlock; }
    void setTitleBarDrawingBlock(TitleBarDrawingBlock block) { m_titleBarDrawingBlock = std::move(block); }
    const NRUIThreePartImage& titleBarImageThreepart() const { return m_titleBarImageThreepart; }
    void setTitleBarImageThreepart(NRUIThreePartImage image) { m_titleBarImageThreepart = std::move(image); }

    NRUIWindowButton* closeButton() const { return m_closeButton; }
    NRUIWindowButton* minimizeButton() const { return m_minimizeButton; }
    NRUIWindowButton* zoomButton() const { return m_zoomButton; }
    NRUIWindowButton* fullScreenButton() const { return m_fullScreenButton; }
    // Install a button (the window becomes its target) in place of the current one, which is
    // destroyed after the current event; nullptr removes it.
    void setCloseButton(NRUIWindowButton* button);
    void setMinimizeButton(NRUIWindowButton* button);
    void setZoomButton(NRUIWindowButton* button);
    void setFullScreenButton(NRUIWindowButton* button);

    double trafficLightButtonsLeftMargin() const { return m_trafficLightButtonsLeftMargin; }
    void setTrafficLightButtonsLeftMargin(double margin);
    double trafficLightButtonsTopMargin() const { return m_trafficLightButtonsTopMargin; }
    void setTrafficLightButtonsTopMargin(double margin) { m_trafficLightButtonsTopMargin = margin; }
    double fullScreenButtonRightMargin() const { return m_fullScreenButtonRightMargin; }
    void setFullScreenButtonRightMargin(double margin);
    double fullScreenButtonTopMargin() const { return m_fullScreenButtonTopMargin; }
    void setFullScreenButtonTopMargin(double margin) { m_fullScreenButtonTopMargin = margin; }
    double trafficLightSeparation() const { return m_trafficLightSeparation; }
    void setTrafficLightSeparation(double separation);

    bool isDocumentEdited() const { return isWindowModified(); }
    // Swaps the close button for one showing the unsaved (or the plain) close images.
    void setDocumentEdited(bool edited);

    // A 14 x 16 traffic light of the default group with the images of the name ("close",
    // "close-unsaved", "minimise", "zoom").
    static NRUIWindowButton* makeButtonWithName(const QString& name);
    // The images of a new window's traffic lights, in the order it asks for them.
    static QStringList trafficLightImageNames();
    // The title bar background's parts at the window's width, title bar height and brightness.
    NRUIThreePartImage createTitlebarImageThreePartForWindow() const;

    // Opens the dialog as a window-modal sheet, centred horizontally with its top edge where the
    // delegate proxy places it (the bottom of the title bar); the window lays out when it ends.
    void beginSheet(QDialog& sheet);
    // Where the sheet's top-left corner goes, in the window's own (y-down) coordinates.
    QPoint sheetOrigin(QWidget& sheet);

    // The window's mover for its resize margins; the title bar container and background have
    // their own.
    uip::WindowResizeMargins& resizeMargins() { return m_resizeMargins; }

    // Maximises the window or gives it back its earlier frame; where no window manager answers,
    // the window takes the screen's free area itself.
    void zoom();
    // The window's outline in its own coordinates: rounded corners unless zoomed or full screen.
    QPainterPath windowShape() const;

    // Lays out the title bar, buttons and content view.
    void _layoutTrafficLightsAndContent();
    // Redraws the title bar and enables its controls exactly while the window is drawn as main.
    void _updateTitlebarView();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

    // Hooks of the key and main state, after the window's own handling.
    virtual void becomeKeyWindow();
    virtual void resignKeyWindow();
    virtual void becomeMainWindow();
    virtual void resignMainWindow();
    virtual void windowWillEnterFullScreen();
    virtual void windowWillExitFullScreen();
    virtual void windowDidExitFullScreen();

private:
    void _doInitialWindowSetup();
    void _createTitlebarView();
    void _recalculateFrameForTitleBarContainer();
    void _repositionContentView();
    void _setupTrafficLightsTrackingArea();
    void redrawTitleBar();
    void installButton(QPointer<NRUIWindowButton>& slot, NRUIWindowButton* button, const char* action);
    void activationChanged();
    void updateResizeMargins();
    void updateShape();

    double _cachedTitleBarHeight = 0;
    bool _setFullScreenButtonRightMargin = false;
    NRUIWindowDelegateProxy m_delegateProxy;
    QVTitlebarContainer* m_titleBarContainer = nullptr;
    QString m_title;
    QPointer<QWidget> m_titleBarView;
    QPointer<QWidget> m_contentView;
    bool m_hideTitleBarInFullScreen = false;
    bool m_showsTitleInFullscreen = false;
    bool m_showsBaselineSeparator = false;
    bool m_drawsTitleTextFontShadow = false;
    bool m_centerFullScreenButton = false;
    bool m_centerTrafficLightButtons = false;
    bool m_verticalTrafficLightButtons = false;
    bool m_verticallyCenterTitle = false;
    bool m_showsTitle = false;
    std::atomic<bool> m_drawsTitleBarNoise = false;
    double m_titleBarHeight = 0;
    int64_t m_brightness = 0;
    std::optional<uip::Font> m_titleFont;
    std::optional<uip::Color> m_titleTextColor;
    std::optional<uip::Color> m_inactiveTitleTextColor;
    std::optional<NRUITitleShadow> m_titleTextShadow;
    QPointer<NRUIWindowButton> m_closeButton, m_minimizeButton, m_zoomButton, m_fullScreenButton;
    double m_trafficLightButtonsLeftMargin = 0;
    double m_trafficLightButtonsTopMargin = 0;
    double m_fullScreenButtonRightMargin = 0;
    double m_fullScreenButtonTopMargin = 0;
    double m_trafficLightSeparation = 0;
    double m_titleTextXOffset = 0, m_titleTextYOffset = 0, m_titleTextKerning = 0;
    std::optional<uip::Color> m_baselineSeparatorColor, m_inactiveBaselineSeparatorColor;
    TitleBarDrawingBlock m_titleBarDrawingBlock;
    NRUIThreePartImage m_titleBarImageThreepart;

    uint64_t m_styleMask = 0;
    bool m_movableByWindowBackground = false;
    uip::Color m_backgroundColor;
    bool m_wasKey = false;
    std::optional<QRect> m_unzoomedGeometry;
    uip::WindowStateObserver m_stateObserver;
    uip::WindowMover m_resizeMover{*this};
    uip::WindowResizeMargins m_resizeMargins{*this, m_resizeMover};
};
