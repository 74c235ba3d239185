// The base of every panel: one form, built on first use, shown in one of three ways. As a floating
// panel it sits in an NRUIPanel, a tool window above its editor window; as a modal dialog its run
// answers the code it ended with; as a sheet it hangs under an NRUIWindow's title bar and its
// completion gets the code. Escape and the window's close box send cancelOperation. A subclass
// builds its form in loadContent and reports to its own delegate (held weakly) from the show and
// close hooks, which come on every show and every close of a floating panel.
// Owned by the controller that opened it; owns its form and window; main thread only.
#pragma once

#include "platform/ui/Responder.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class NRUIWindow;
class QDialog;
class QScreen;

// The codes a modal run or a sheet ends with.
inline constexpr int kPanelResponseOK = -1002;
inline constexpr int kPanelResponseCancel = -1001;

class PanelController : public QObject, public uip::Responder {
public:
    PanelController(QString title, QSize contentSize);
    ~PanelController() override;
    PanelController(const PanelController&) = delete;
    PanelController& operator=(const PanelController&) = delete;

    // The form, built (and windowDidLoad run) on first use.
    QWidget& contentView();
    // The window's title, now and whenever it shows.
    void setTitle(const QString& title);
    // Where a floating panel's window stays as its form changes size: its top edge (a page
    // switch), or its centre (a plug-in's own interface, embedded once the panel shows, would
    // otherwise spread right and down from a place chosen for a smaller panel).
    enum class Growth { BelowTopEdge, AroundCentre };
    // A new size for the form; its window keeps the place `growth` says while it fits on the
    // screen.
    void setContentSize(const QSize& size, Growth growth = Growth::BelowTopEdge);

    // Shows the form in a floating panel above `parent` (an editor window, or none), makes it the
    // active window, then windowDidShow. The panel opens centred over `parent` below its menu bar
    // (on the screen without one), a cascade step aside from any panel already at that spot, no
    // larger than the screen (a taller form scrolls), with its first field focused and its text
    // selected, so typing replaces it; showing it again raises it where the user left it, keyboard
    // focus as the user left it.
    void showWindow(QWidget* parent = nullptr);
    // Runs the form in an application-modal dialog centred over `over` (by default the active
    // window, whose command opened it); answers the code it ended with.
    int runModal(QWidget* over = nullptr);
    // Opens the form as a sheet of `window`; `completion` gets the code once the sheet has ended.
    void beginSheetForWindow(NRUIWindow& window, std::function<void(int code)> completion);
    // The window the form is in now: the floating panel or the dialog; nullptr when not shown.
    QWidget* window() const { return m_host; }
    bool isSheet() const;

    // Ends a modal run or sheet with the code; a floating panel just closes.
    void endWithCode(int code);
    // Closes the window whatever shows it; a modal run or sheet ends with Cancel.
    void close();
    // Escape, the close box and Cancel: ends with Cancel unless a subclass does more.
    virtual void cancelOperation();

protected:
    // Builds the form's controls into `content`, whose size is the content size.
    virtual void loadContent(QWidget& content) = 0;
    virtual void windowDidLoad() {}
    // The control that has the keyboard when the floating panel opens: by default the first
    // editable text field of the form, else its first control that takes focus by Tab.
    virtual QWidget* firstField() const;
    // Floating panels only: before each show, in the window it shows in; after each show; and
    // when the window closes for any reason.
    virtual void windowWillShow() {}
    virtual void windowDidShow() {}
    virtual void windowWillClose() {}

private:
    QDialog& makeDialog();
    void discardHost();
    // Sizes the floating panel for the form: cut to the screen, the form then scrolls.
    void fitFloatingPanel(NRUIWindow& panel, const QScreen* screen) const;
    void placeFloatingPanel(NRUIWindow& panel, QWidget* parent) const;
    void focusFirstField();
    void dialogFinished(int code);

    QString m_title;
    QSize m_contentSize;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_host;
    bool m_hostIsFloating = false;
    std::function<void(int)> m_sheetCompletion;
};
