// The older document's callback slots and their one delivery rule.
#include "vesk_v1/v1_WaveDocument.h"

namespace v1_vesk {

// Each slot holds one callback: setting it again replaces the earlier one, and an empty function
// turns the event off. The setters below work the same way.
void WaveDocument::OnRevisionChanged(std::function<void(bool)> callback) {
    m_onRevisionChanged = std::move(callback);
}
void WaveDocument::OnPlaybackStarted(std::function<void()> callback) {
    m_onPlaybackStarted = std::move(callback);
}
void WaveDocument::OnPlaybackPositionDidChange(std::function<void()> callback) {
    m_onPlaybackPositionDidChange = std::move(callback);
}
void WaveDocument::OnPlaybackStopped(std::function<void()> callback) {
    m_onPlaybackStopped = std::move(callback);
}
void WaveDocument::OnRecordingStarted(std::function<void()> callback) {
    m_onRecordingStarted = std::move(callback);
}
void WaveDocument::OnRecordingPositionDidChange(std::function<void()> callback) {
    m_onRecordingPositionDidChange = std::move(callback);
}
void WaveDocument::OnRecordingStopped(std::function<void()> callback) {
    m_onRecordingStopped = std::move(callback);
}

// Read at each delivery, so a change does not affect calls already posted to the main queue.
void WaveDocument::setPerformEventCallbacksAlwaysOnMainThread(bool onMainThread) {
    m_performEventCallbacksAlwaysOnMainThread = onMainThread;
}

// Already on the main thread, the call runs at once, before this returns; from another thread it
// is posted and the caller goes on without waiting. With the switch off it runs on whatever thread
// raised the event, such as the effect queue's. call must not be empty, which the overloads below
// check.
void WaveDocument::deliver(std::function<void()> call) const {
    if (!m_performEventCallbacksAlwaysOnMainThread || dispatch::isMainThread())
        call();
    else
        dispatch::mainQueue()->async(std::move(call));
}

void WaveDocument::performEventCallback(std::function<void()> callback) const {
    if (callback) deliver(std::move(callback));
}

// Callback and value move into the closure, since a posted call can run after this function has
// returned. The other overloads with values do the same.
void WaveDocument::performEventCallback(std::function<void(std::string)> callback, std::string value) const {
    if (callback) deliver([callback = std::move(callback), value = std::move(value)] { callback(value); });
}

void WaveDocument::performEventCallback(std::function<void(Int64, Int64)> callback, Int64 a, Int64 b) const {
    if (callback) deliver([callback = std::move(callback), a, b] { callback(a, b); });
}

void WaveDocument::performEventCallback(std::function<void(bool)> callback, bool value) const {
    if (callback) deliver([callback = std::move(callback), value] { callback(value); });
}

void WaveDocument::performEventCallback(std::function<void(bool, std::string)> callback, bool value,
                                        std::string text) const {
    if (callback)
        deliver([callback = std::move(callback), value, text = std::move(text)] { callback(value, text); });
}

void WaveDocument::performEventCallback(std::function<void(double)> callback, double value) const {
    if (callback) deliver([callback = std::move(callback), value] { callback(value); });
}

// Serves the progress reports of effects, processes and conversions, which are narrowed to float
// before they get here.
void WaveDocument::performEventCallback(std::function<void(float)> callback, float value) const {
    if (callback) deliver([callback = std::move(callback), value] { callback(value); });
}

} // namespace v1_vesk
