/*
 * Keeps one shared group per identifier and announces changes to its count of pointer captures.
 */
#include "duvaver2/NRUIKit/Windows/QVWindowButtonGroup.h"

#include "platform/foundation/NotificationCenter.h"

#include <QHash>

#include <memory>

QVWindowButtonGroup& QVWindowButtonGroup::groupWithIdentifier(const QString& identifier) {
    // Never emptied: buttons keep plain pointers to their group.
    static QHash<QString, std::shared_ptr<QVWindowButtonGroup>> registry;
    const QString key = identifier.isEmpty() ? QString(kDefaultWindowButtonGroupIdentifier) : identifier;
    // The hash stores pointers, so a group's address stays the same when the table grows.
    auto& group = registry[key];
    if (!group) group = std::make_shared<QVWindowButtonGroup>(key);
    return *group;
}

void QVWindowButtonGroup::setNumberOfCaptures(int64_t count) {
    if (count < 0 || count == m_numberOfCaptures) return;
    // The count is stored before posting, so observers that call shouldDisplayRollOver see the new
    // state.
    m_numberOfCaptures = count;
    foundation::NotificationCenter::defaultCenter().post(
        kQVWindowButtonGroupDidUpdateRolloverStateNotification, this);
}
