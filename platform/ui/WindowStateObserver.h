// The window hooks the toolkit needs from a top-level window, made from Qt's state and activation
// changes: "will enter" and "will exit" full screen (run when Qt reports the new state), "did exit"
// right after "will exit", and a change of the key (active) window. Observes one window at a time
// and follows none once it goes. Owned by its user; main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace uip {

class WindowStateObserver : public QObject {
public:
    std::function<void()> willEnterFullScreen;
    std::function<void()> willExitFullScreen;
    std::function<void()> didExitFullScreen;
    std::function<void()> didChangeKey;

    // Observes window (nullptr: none) from now on, instead of the window observed before.
    void observe(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace uip
