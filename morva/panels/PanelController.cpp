#include "morva/panels/PanelController.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Windows/NRUIPanel.h"
#include "platform/ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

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

void PanelController::setContentSize(const QSize& size) {
    m_contentSize = size;
    if (!m_content) return;
    if (auto* panel = dynamic_cast<NRUIWindow*>(m_host.data())) {
        // Qt keeps the top-left corner when a window resizes, so the top edge stays put.
        panel->resize(size.width(), size.height() + int(panel->titleBarHeight()));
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
    if (!m_host || !m_hostIsFloating) {
        discardHost();
        auto* panel = new FloatingPanel(
            QRect(QPoint(), m_contentSize), parent, [this] { windowWillClose(); },
            [this] { cancelOperation(); });
        panel->setTitle(m_title);
        panel->setContentView(&content);
        placeFloatingPanel(*panel, parent);
        m_host = panel;
        m_hostIsFloating = true;
    }
    m_host->show();
    m_host->raise();
    windowDidShow();
}

void PanelController::placeFloatingPanel(QWidget& panel, QWidget* parent) const {
    const QWidget* over = parent && !m_opensCentredOnScreen ? parent->window() : nullptr;
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    panel.move(uip::centredTopLeft(over ? over->frameGeometry() : available, panel.size(), available));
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
    return *dialog;
}

int PanelController::runModal() {
    QDialog& dialog = makeDialog();
    dialog.setWindowModality(Qt::ApplicationModal);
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
