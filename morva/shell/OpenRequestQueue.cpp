#include "morva/shell/OpenRequestQueue.h"

#include "morva/shell/Alerts.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>

OpenRequestQueue::OpenRequestQueue(Handler handler, size_t bound)
    : m_handler(std::move(handler)), m_bound(bound) {}

void OpenRequestQueue::add(const QStringList& paths) {
    if (std::find(m_waiting.begin(), m_waiting.end(), paths) != m_waiting.end()) return;
    if (m_waiting.size() >= m_bound) {
        qWarning("Morva: %zu requests from other instances wait already; a request for %lld files "
                 "was dropped",
                 m_waiting.size(), static_cast<long long>(paths.size()));
        return;
    }
    m_waiting.push_back(paths);
    handleWhenPossible();
}

void OpenRequestQueue::handleWhenPossible() {
    // A request being handled now takes the next turn once it returns.
    if (m_handling || m_waiting.empty()) return;
    if (QWidget* modal = QApplication::activeModalWidget()) return watchUntilHidden(modal);
    m_handling = true;
    // Everything that waited is handled in one turn, and what it has to tell comes in one alert
    // that lists it, not in an alert for each.
    {
        const alerts::Batch oneAlert;
        while (!m_waiting.empty()) {
            const QStringList paths = m_waiting.front();
            m_waiting.pop_front();
            m_handler(paths);
        }
    }
    m_handling = false;
    if (!m_waiting.empty()) handleWhenPossibleLater();
}

// From the event loop's next turn, outside whatever is being delivered now.
void OpenRequestQueue::handleWhenPossibleLater() {
    QTimer::singleShot(0, this, [this] { handleWhenPossible(); });
}

void OpenRequestQueue::watchUntilHidden(QWidget* modal) {
    if (m_watched == modal) return;
    if (m_watched) m_watched->removeEventFilter(this);
    m_watched = modal;
    modal->installEventFilter(this);
    connect(modal, &QObject::destroyed, this, [this] { handleWhenPossibleLater(); });
}

bool OpenRequestQueue::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched && event->type() == QEvent::Hide) {
        m_watched->removeEventFilter(this);
        m_watched = nullptr;
        handleWhenPossibleLater();
    }
    return false;
}
