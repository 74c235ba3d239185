#pragma once
// Keeps the application's devices chosen while it runs: in each direction the stored device, or
// the default where none is stored or it has gone. Each choice runs on a worker
// (vesk::cfg::chooseDevicesMeanwhile). One that leaves a direction without a device is made again
// after a growing pause, and the sound server's coming (late, restarted, or busy and answering at
// last) and its device and default changes make it again at once. Every choice ends with the
// devices notice, on which the transport bars and their kept commands update. Main thread.

#include "vesk/devices/AudioDeviceCatalogue.h"

#include <QTimer>

#include <functional>
#include <memory>

class DeviceFollower : public std::enable_shared_from_this<DeviceFollower> {
public:
    // Told, after a choice, of the directions whose device it changed.
    using DevicesChanged = std::function<void(bool input, bool output)>;

    static std::shared_ptr<DeviceFollower> create(DevicesChanged changed);
    ~DeviceFollower();

    // The first choice, and the watch on the server made beside it.
    void start();
    // A choice once the one under way has ended; `fresh` when the server has just shown itself,
    // which begins the pauses between retries anew.
    void chooseAgain(bool fresh = false);

    // From a choice's start until its end has been handled on the main thread, and while a
    // direction is still without a device and its choice will be tried again shortly: a press of
    // Play or Record then waits for it as for a choice under way.
    static bool awaitingDevice(vesk::devices::AudioObjectPropertyScope direction);

private:
    // What a choice changed and left lacking, and the watch it made.
    struct ChoiceOutcome {
        bool inputChanged = false, outputChanged = false;
        bool lacksInput = false, lacksOutput = false;
        std::shared_ptr<audio::ServerWatch> watch;
    };

    explicit DeviceFollower(DevicesChanged changed);
    void choiceEnded(const ChoiceOutcome& outcome);

    DevicesChanged m_changed;
    std::shared_ptr<audio::ServerWatch> m_watch;
    QTimer m_retry;
    int m_retries = 0;
    bool m_choosing = false;
    bool m_again = false;
    bool m_started = false;
};
