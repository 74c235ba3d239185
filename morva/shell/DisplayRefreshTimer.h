#pragma once
// The repeating main-thread timer of the time display and the level meters while the document
// plays or records: 24 ticks a second. Qt's timers also fire while a menu is open or a control is
// tracked. Main thread only.

#include <QTimer>

#include <functional>
#include <memory>

inline constexpr float kDisplayRefreshInterval = 1.0f / 24;

std::unique_ptr<QTimer> makeDisplayRefreshTimer(std::function<void()> tick);
