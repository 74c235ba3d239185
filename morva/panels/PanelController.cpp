#include "morva/panels/PanelController.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Windows/NRUIPanel.h"
#include "platform/ui/DialogPlacement.h"
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>

#include <vector>

#include <utility>

namespace {

// The form's own widget: Escape typed anywhere in it that no control takes cancels the panel.
class PanelContentView : public QWidget {
public:
    explicit PanelContentView(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) return m_cancel();
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_cancel;
};

// A dialog whose reject (the close box, or Escape when nothing else took it) asks the panel.
class PanelDialog : public QDialog {
public:
    PanelDialog(QWidget* parent, std::function<void()> cancel)
        : QDialog(parent), m_cancel(std::move(cancel)) {}
    void reject() override { m_cancel(); }

private:
    std::function<void()> m_cancel;
};

// A floating panel that tells its controller when it closes, whatever closed it, and cancels on
// Escape when no control has the focus.
class FloatingPanel : public NRUIPanel {
public:
    FloatingPanel(const QRect& contentRect, QWidget* parent, std::function<void()> closed,
                  std::function<void()> cancel)
        : NRUIPanel(contentRect, Titled | Closable, parent), m_closed(std::move(closed)),
          m_cancel(std::move(cancel)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        NRUIPanel::closeEvent(event);
        if (event->isAccepted()) m_closed();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) return m_cancel();
        NRUIPanel::keyPressEvent(event);
    }

private:
    std::function<void()> m_closed;
    std::function<void()> m_cancel;
};

// A floating panel's form sits in this: a form taller than the screen scrolls in a panel that fits
// on it. Taller forms than that are rare (some plug-ins' controls), so only the vertical bar shows.
class PanelScroller : public QScrollArea {
public:
    PanelScroller() {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }
};

// The panels of the application now on screen, by their top-left corners, but `panel`.
std::vector<QPoint> otherPanelCorners(const QWidget& panel) {
    std::vector<QPoint> corners;
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window != &panel && window->isVisible() && window->windowType() == Qt::Tool)
            corners.push_back(window->pos());
    return corners;
}

} // namespace

PanelController::PanelController(QString title, QSize contentSize)
    : m_title(std::move(title)), m_contentSize(contentSize) {
    respondTo("cancelOperation:", [this](QObject*) { cancelOperation(); });
}

PanelController::~PanelController() {
    // The owner often lets go from the close callback or a sheet's completion, while the window is
    // still handling that event: the window (and the form in it) goes once the event is done.
    if (m_host) {
        m_host->hide();
        m_host->deleteLater();
    } else {
        delete m_content;
    }
}

QWidget& PanelController::contentView() {
    if (m_content) return *m_content;
    m_content = new PanelContentView([this] { cancelOperation(); });
    m_content->resize(m_contentSize);
    m_content->setAutoFillBackground(true);
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, NRUIColor::uiBackgroundColorWithLevel(0).toQColor());
    m_content->setPalette(palette);
    loadContent(*m_content);
    windowDidLoad();
    return *m_content;
}

void PanelController::setTitle(const QString& title) {
    m_title = title;
    if (auto* window = dynamic_cast<NRUIWindow*>(m_host.data())) {
        window->setTitle(title);
    } else if (m_host) {
        m_host->setWindowTitle(title);
    }
}

void PanelController::setContentSize(const QSize& size, Growth growth) {
    m_contentSize = size;
    if (!m_content) return;
    if (auto* panel = dynamic_cast<NRUIWindow*>(m_host.data())) {
        m_content->resize(size);
        // Qt keeps the top-left corner when a window resizes.
        const QRect before = panel->frameGeometry();
        const QScreen* screen = panel->screen();
        fitFloatingPanel(*panel, screen);
        if (!screen) return;
        const QRect available = screen->availableGeometry();
        if (growth == Growth::AroundCentre) {
            const QWidget* over = panel->parentWidget() ? panel->parentWidget()->window() : nullptr;
            panel->move(uip::centredTopLeftBelow(before, over ? uip::contentTop(*over) : available.top(),
                                                 panel->frameGeometry().size(), available));
        } else if (!available.contains(panel->frameGeometry())) {
            panel->move(uip::centredTopLeft(panel->frameGeometry(), panel->size(), available));
        }
    } else if (m_host) {
        m_host->setFixedSize(size);
        m_content->resize(size);
    } else {
        m_content->resize(size);
    }
}

void PanelController::discardHost() {
    if (!m_host) return;
    // The form moves to the next window; the old one may still be handling an event.
    if (m_hostIsFloating)
        if (auto* panel = dynamic_cast<NRUIWindow*>(m_host.data()))
            if (auto* scroller = qobject_cast<QScrollArea*>(panel->contentView())) scroller->takeWidget();
    m_content->setParent(nullptr);
    m_host->hide();
    m_host->deleteLater();
    m_host = nullptr;
}

bool PanelController::isSheet() const {
    return m_host && !m_hostIsFloating && m_host->windowModality() == Qt::WindowModal;
}

void PanelController::showWindow(QWidget* parent) {
    QWidget& content = contentView();
    const bool opening = !m_host || !m_hostIsFloating || !m_host->isVisible();
    if (!m_host || !m_hostIsFloating) {
        discardHost();
        auto* panel = new FloatingPanel(
            QRect(QPoint(), m_contentSize), parent, [this] { windowWillClose(); },
            [this] { cancelOperation(); });
        panel->setTitle(m_title);
        auto* scroller = new PanelScroller;
        scroller->setWidget(&content);
        content.resize(m_contentSize);
        panel->setContentView(scroller);
        placeFloatingPanel(*panel, parent);
        m_host = panel;
        m_hostIsFloating = true;
    }
    windowWillShow();
    m_host->show();
    m_host->raise();
    // Opened by the user's command, the panel takes the keyboard: neither a window manager nor a
    // bare X server gives it to a tool window by itself.
    if (opening) focusFirstField();
    m_host->activateWindow();
    windowDidShow();
}

QWidget* PanelController::firstField() const {
    if (!m_content) return nullptr;
    QWidget* firstControl = nullptr;
    for (QWidget* widget = m_content->nextInFocusChain(); widget && widget != m_content;
         widget = widget->nextInFocusChain()) {
        if (!m_content->isAncestorOf(widget) || !widget->isVisibleTo(m_content) || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        if (auto* field = qobject_cast<QLineEdit*>(widget); field && !field->isReadOnly()) return field;
        if (!firstControl) firstControl = widget;
    }
    return firstControl;
}

void PanelController::focusFirstField() {
    QWidget* field = firstField();
    if (!field) return;
    field->setFocus(Qt::ActiveWindowFocusReason);
    if (auto* text = qobject_cast<QLineEdit*>(field)) text->selectAll();
}

void PanelController::fitFloatingPanel(NRUIWindow& panel, const QScreen* screen) const {
    QSize size(m_contentSize.width(), m_contentSize.height() + int(panel.titleBarHeight()));
    const bool cut = screen && size.height() > screen->availableGeometry().height();
    if (cut) size.rwidth() += panel.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (screen) size = size.boundedTo(screen->availableGeometry().size());
    // The bar shows exactly when the form is cut; left to the scroll area, it stayed on for a form
    // that came to fit.
    if (auto* scroller = qobject_cast<QScrollArea*>(panel.contentView()))
        scroller->setVerticalScrollBarPolicy(cut ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    panel.resize(size);
}

void PanelController::placeFloatingPanel(NRUIWindow& panel, QWidget* parent) const {
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    fitFloatingPanel(panel, screen);
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QWidget* over = parent ? parent->window() : nullptr;
    const QPoint centred = over ? uip::centredTopLeftBelow(over->frameGeometry(), uip::contentTop(*over),
                                                           panel.size(), available)
                                : uip::centredTopLeft(available, panel.size(), available);
    const std::vector<QPoint> taken = otherPanelCorners(panel);
    panel.move(uip::unoccupiedTopLeft(centred, panel.size(), available, taken));
}

QDialog& PanelController::makeDialog() {
    QWidget& content = contentView();
    discardHost();
    auto* dialog = new PanelDialog(nullptr, [this] { cancelOperation(); });
    dialog->setWindowTitle(m_title);
    content.setParent(dialog);
    content.move(0, 0);
    content.show();
    dialog->setFixedSize(m_contentSize);
    m_host = dialog;
    m_hostIsFloating = false;
    // As a floating panel does: typing replaces the first field's text, not adds to it.
    focusFirstField();
    return *dialog;
}

int PanelController::runModal(QWidget* over) {
    if (!over) over = QApplication::activeWindow();
    QDialog& dialog = makeDialog();
    dialog.setWindowModality(Qt::ApplicationModal);
    // Over the window whose command opened it, wherever that window is, and kept above it.
    if (over) {
        dialog.winId();
        dialog.windowHandle()->setTransientParent(over->window()->windowHandle());
        uip::placeOverWindow(dialog, *over);
    }
    return dialog.exec();
}

void PanelController::beginSheetForWindow(NRUIWindow& window, std::function<void(int code)> completion) {
    QDialog& dialog = makeDialog();
    m_sheetCompletion = std::move(completion);
    QObject::connect(&dialog, &QDialog::finished, this, [this](int code) { dialogFinished(code); });
    window.beginSheet(dialog);
}

void PanelController::dialogFinished(int code) {
    // The completion may release this controller: take it out first and touch nothing after.
    if (auto completion = std::exchange(m_sheetCompletion, nullptr)) completion(code);
}

void PanelController::endWithCode(int code) {
    if (!m_host) return;
    if (m_hostIsFloating) return close();
    static_cast<QDialog*>(m_host.data())->done(code);
}

void PanelController::close() {
    if (!m_host) return;
    if (m_hostIsFloating) {
        m_host->close();
        return;
    }
    auto* dialog = static_cast<QDialog*>(m_host.data());
    if (dialog->isVisible()) dialog->done(kPanelResponseCancel);
}

void PanelController::cancelOperation() {
    endWithCode(kPanelResponseCancel);
}
