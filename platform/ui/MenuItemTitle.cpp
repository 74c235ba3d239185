#include "platform/ui/MenuItemTitle.h"

#include <QAction>
#include <QStringList>

namespace uip {

namespace {

// The column a menu shows after the tab: every key of the item in the desktop's words, or nothing
// for an item with one key, which the menu shows by itself.
QString keyColumn(const QAction* item) {
    const QList<QKeySequence> keys = item->shortcuts();
    if (keys.size() < 2) return {};
    QStringList texts;
    for (const QKeySequence& key : keys)
        texts << key.toString(QKeySequence::NativeText);
    // The column is drawn with mnemonics: a key named "&" would underline the next one.
    return texts.join(QStringLiteral(", ")).replace(u'&', QStringLiteral("&&"));
}

} // namespace

void setMenuItemShortcuts(QAction* item, const QList<QKeySequence>& keys) {
    const QString title = menuItemTitle(item);
    item->setShortcuts(keys);
    setMenuItemTitle(item, title);
}

void setMenuItemTitle(QAction* item, const QString& title) {
    const QString column = keyColumn(item);
    const QString text = column.isEmpty() ? title : title + u'\t' + column;
    if (text != item->text()) item->setText(text);
}

QString menuItemTitle(const QAction* item) {
    // Only the column written here is cut: a title from elsewhere may hold a tab itself.
    const QString column = keyColumn(item);
    const QString text = item->text();
    if (!column.isEmpty() && text.endsWith(u'\t' + column)) return text.chopped(column.size() + 1);
    return text;
}

} // namespace uip
