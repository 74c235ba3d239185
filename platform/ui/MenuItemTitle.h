// A menu item's title beside its keys. A menu shows only an item's first key by itself; an item
// with several shows them all in its key column, which lives in its text after a tab. Keys and
// titles set through these keep that column: a new title (Redo 'Cut') keeps it, and keys set
// after the title still show. Main thread only.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;

namespace uip {

void setMenuItemShortcuts(QAction* item, const QList<QKeySequence>& keys);
void setMenuItemTitle(QAction* item, const QString& title);
// The item's title without its key column.
QString menuItemTitle(const QAction* item);

} // namespace uip
