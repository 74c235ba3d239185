// The welcome window: greets the user by the application's name, subscribes an address to the
// maker's mailing list, and carries the check box that keeps it from opening at launch.
// The application delegate makes it on first use and keeps it, so its state survives closing and
// reopening; main thread only.
#pragma once

#include "morva/welcome/MailingListClient.h"
#include "platform/foundation/UserDefaults.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QHideEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class NRSplashWindowController : public QWidget {
public:
    static constexpr const char* kShowAtLaunchKey = "ShowSplashScreen";
    static constexpr const char* kSubscribedAddressKey = "welcome.subscribedmail";

    // Reads the mailing-list account from the service settings in defaults.
    NRSplashWindowController(foundation::UserDefaults& defaults, const QString& appName,
                             std::chrono::milliseconds requestTimeLimit = std::chrono::seconds(10));

    // Shows the window in front with the keyboard. A window not on screen opens centred over the
    // active window, else over the screen. Escape and Ctrl+W close it.
    void showWindow();
    void toggleShowWindow();
    void subscribe();
    // Runs `then` once the window is off screen: at once when it is not showing, else when it is
    // closed; so that nothing covers the address field the user may be typing in.
    void whenOffScreen(std::function<void()> then);

    QLineEdit* emailField() const { return m_emailField; }
    QPushButton* subscribeButton() const { return m_subscribeButton; }
    QLabel* subscribeStatusLabel() const { return m_subscribeStatusLabel; }
    QCheckBox* showWindowCheckbox() const { return m_showWindowCheckbox; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void windowDidLoad(const QString& appName);
    void showStatus(const QString& text);
    void subscriptionFinished(const QString& address, const std::optional<QString>& error);
    void lockAsSubscribed(const QString& placeholder);

    foundation::UserDefaults& m_defaults;
    MailingListClient m_mailingListClient;
    QLineEdit* m_emailField;
    QPushButton* m_subscribeButton;
    QLabel* m_subscribeStatusLabel;
    QCheckBox* m_showWindowCheckbox;
    std::vector<std::function<void()>> m_whenOffScreen;
};
