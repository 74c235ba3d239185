/*
 * Builds the welcome window and runs one subscription from the typed address to the stored result.
 * The constructor lays out the widgets, connects them and lets windowDidLoad choose the opening
 * state: already subscribed, no usable account, or ready for an address. subscribe sends the
 * request, and subscriptionFinished either locks the form and stores the address or opens the
 * button for another try. The user defaults carry the subscribed address and the launch choice
 * from one window to the next.
 */
#include "morva/welcome/NRSplashWindowController.h"

#include "morva/welcome/MorvaServiceSettings.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtDebug>

#include <utility>

// The mailing-list account is copied into the client here, so settings changed later take effect
// only in a new window.
NRSplashWindowController::NRSplashWindowController(foundation::UserDefaults& defaults, const QString& appName,
                                                   std::chrono::milliseconds requestTimeLimit)
    : m_defaults(defaults),
      m_mailingListClient(morva::serviceSettings(defaults).mailingList, requestTimeLimit),
      m_emailField(new QLineEdit(this)),
      m_subscribeButton(new QPushButton(QStringLiteral("Subscribe"), this)),
      m_subscribeStatusLabel(new QLabel(this)),
      m_showWindowCheckbox(new QCheckBox(QStringLiteral("Don't show this window at launch"), this)) {
    auto* title = new QLabel(QStringLiteral("Welcome to %1").arg(appName), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(24);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* invitation = new QLabel(
        QStringLiteral("Get news about %1 and its updates: subscribe to our mailing list.").arg(appName),
        this);
    invitation->setWordWrap(true);
    m_subscribeStatusLabel->setWordWrap(true);
    m_subscribeStatusLabel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(title);
    layout->addWidget(invitation);
    auto* subscription = new QHBoxLayout;
    subscription->addWidget(m_emailField, 1);
    subscription->addWidget(m_subscribeButton);
    layout->addLayout(subscription);
    layout->addWidget(m_subscribeStatusLabel);
    layout->addStretch();
    layout->addWidget(m_showWindowCheckbox);
    resize(460, 240);

    connect(m_subscribeButton, &QPushButton::clicked, this, [this] { subscribe(); });
    connect(m_emailField, &QLineEdit::returnPressed, this, [this] { subscribe(); });
    connect(m_showWindowCheckbox, &QCheckBox::toggled, this, [this] { toggleShowWindow(); });
    // The window's own Close: the editor's menus do not reach it.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this, this, [this] { close(); });
    windowDidLoad(appName);
}

void NRSplashWindowController::windowDidLoad(const QString& appName) {
    // The check box is already connected, so ticking it here calls toggleShowWindow. That writes
    // back the value just read: false ticks the box, and a ticked box stores false.
    m_showWindowCheckbox->setChecked(!m_defaults.boolForKey(kShowAtLaunchKey));
    setWindowTitle(QStringLiteral("Welcome to %1").arg(appName));
    // A stored address comes before the account check: someone who has subscribed still sees the
    // thanks when the list settings are empty.
    const QString subscribed = QString::fromStdString(m_defaults.stringForKey(kSubscribedAddressKey));
    if (!subscribed.isEmpty()) {
        lockAsSubscribed(QStringLiteral("Already subscribed with ") + subscribed);
        showStatus(QStringLiteral("Thanks for subscribing!"));
    } else if (const QString problem = m_mailingListClient.accountProblem(); !problem.isEmpty()) {
        // Said before anything is typed that nothing could be sent.
        lockAsSubscribed(QStringLiteral("No mailing list to subscribe to"));
        showStatus(problem);
    } else {
        m_emailField->setPlaceholderText(QStringLiteral("Enter your email address here"));
    }
}

void NRSplashWindowController::showWindow() {
    // Only a window that is not showing is placed; one already open stays where the user put it
    // and just comes to the front.
    if (!isVisible()) {
        // The size it will show at: its layout's least size may still grow it.
        if (layout()) layout()->activate();
        const QWidget* over = QApplication::activeWindow();
        // The window cannot be centred over itself, so the screen is used instead.
        if (over == this) over = nullptr;
        // Without any screen the window is shown without being moved.
        if (const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            move(uip::centredTopLeft(over ? over->frameGeometry() : available, frameGeometry().size(),
                                     available));
        }
    }
    show();
    raise();
    activateWindow();
}

void NRSplashWindowController::keyPressEvent(QKeyEvent* event) {
    // Escape together with a modifier is left to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// For a hidden window `then` runs before this returns, so the caller must be ready for it by then.
void NRSplashWindowController::whenOffScreen(std::function<void()> then) {
    if (isVisible())
        m_whenOffScreen.push_back(std::move(then));
    else
        then();
}

void NRSplashWindowController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window is still the user's.
    if (event->spontaneous() || isVisible()) return;
    // The list is emptied before the first callback runs, so each runs once, and a callback that
    // shows the window again and queues another adds to a fresh list, not to the one being walked.
    for (auto& then : std::exchange(m_whenOffScreen, {}))
        then();
}

void NRSplashWindowController::toggleShowWindow() {
    // The box says "don't show" and the default says "show", so the value is inverted: ticked
    // stores false.
    m_defaults.setBoolForKey(!m_showWindowCheckbox->isChecked(), kShowAtLaunchKey);
}

void NRSplashWindowController::showStatus(const QString& text) {
    m_subscribeStatusLabel->setText(text);
    m_subscribeStatusLabel->show();
}

// Serves both a finished subscription and a missing account. The placeholder is visible only while
// the field is empty.
void NRSplashWindowController::lockAsSubscribed(const QString& placeholder) {
    m_emailField->setPlaceholderText(placeholder);
    m_emailField->setReadOnly(true);
    m_subscribeButton->setEnabled(false);
}

void NRSplashWindowController::subscribe() {
    const QString address = m_emailField->text();
    if (address.isEmpty()) {
        showStatus(QStringLiteral("Please enter an email address!"));
        m_emailField->setFocus();
        return;
    }
    // callMethod makes the same check, but making it here keeps the button enabled and
    // "Subscribing ..." off the label when nothing is sent.
    if (const QString problem = m_mailingListClient.accountProblem(); !problem.isEmpty()) {
        showStatus(QStringLiteral("Error: ") + problem);
        return;
    }
    // Label and button change before the call, so subscriptionFinished has the last word on both.
    showStatus(QStringLiteral("Subscribing ..."));
    m_subscribeButton->setEnabled(false);
    qInfo().noquote() << QStringLiteral("subscribing for %1").arg(address);
    const QJsonObject parameters{
        {QStringLiteral("id"), m_mailingListClient.account().listID},
        {QStringLiteral("email_address"), address},
        {QStringLiteral("double_optin"), QStringLiteral("true")},
        {QStringLiteral("update_existing"), QStringLiteral("true")},
        {QStringLiteral("merge_vars"), QJsonObject{{QStringLiteral("FNAME"), QStringLiteral("First")},
                                                   {QStringLiteral("LNAME"), QStringLiteral("Last")}}},
    };
    // The address is captured by value, so what gets stored is what was sent, whatever the field
    // holds later. Capturing this relies on the client, a member of the window, dropping answers
    // once it is gone.
    m_mailingListClient.callMethod(
        QStringLiteral("listSubscribe"), parameters,
        [this, address](const std::optional<QString>& error) { subscriptionFinished(address, error); });
}

void NRSplashWindowController::subscriptionFinished(const QString& address,
                                                    const std::optional<QString>& error) {
    // After a failure the field keeps its text, so the user can correct it or simply press the
    // button again.
    if (error) {
        showStatus(QStringLiteral("Error: %1").arg(*error));
        m_subscribeButton->setEnabled(true);
        return;
    }
    showStatus(QStringLiteral("Awesome! Now check your E-Mail to confirm the subscription!"));
    // Stored only on success; the next window's windowDidLoad reads it and opens locked.
    m_defaults.setObjectForKey(address.toStdString(), kSubscribedAddressKey);
    // Cleared so that the placeholder set next can be seen.
    m_emailField->clear();
    lockAsSubscribed(QStringLiteral("Subscribed with ") + address);
}
