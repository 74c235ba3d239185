// The waveform's two context menus: the window's Edit menu with its Effects menu below, and the
// marker menu whose items travel the responder chain to the marker commands.
#include "morva/waveform/ZBWaveViewController.h"

#include "morva/waveform/ZBWaveView.h"

#include <QMenu>
#include <QMenuBar>
#include <QtDebug>

namespace {

// The item of the window's menu bar with that title and a submenu.
QAction* menuBarItem(const ZBWaveView& view, const QString& title) {
    const QWidget* window = view.window();
    const auto* bar = window ? window->findChild<QMenuBar*>() : nullptr;
    if (!bar) return nullptr;
    for (QAction* item : bar->actions())
        if (item->menu() && item->text() == title) return item;
    return nullptr;
}

} // namespace

QMenu* ZBWaveViewController::contextMenuForWaveView(ZBWaveView& view) {
    QAction* edit = menuBarItem(view, QStringLiteral("Edit"));
    if (!edit) {
        qWarning().noquote() << "Can't find edit menu!";
        return nullptr;
    }
    QAction* effects = menuBarItem(view, QStringLiteral("Effects"));
    if (!effects) {
        qWarning().noquote() << "Can't find effects menu!";
        return nullptr;
    }
    // A menu cannot be copied, but its items can sit in a second one: they keep their actions and
    // are validated again whenever this menu shows.
    m_contextMenu = std::make_unique<QMenu>();
    m_contextMenu->addActions(edit->menu()->actions());
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(effects);
    uip::validateMenuOnShow(m_contextMenu.get());
    return m_contextMenu.get();
}

QMenu* ZBWaveViewController::markerContextMenuForWaveView(ZBWaveView&) {
    m_markerContextMenu = std::make_unique<QMenu>(QStringLiteral("Do funky stuff!"));
    const std::pair<const char*, const char*> items[] = {
        {"Rename Marker", "editSelectedMarker:"},
        {"Delete Marker", "deleteMarkers:"},
        {"Select Region below Marker", "selectActiveMarkedRegions:"}};
    for (const auto& [title, action] : items)
        uip::setMenuItemAction(m_markerContextMenu->addAction(QString::fromLatin1(title)), action);
    uip::validateMenuOnShow(m_markerContextMenu.get());
    return m_markerContextMenu.get();
}
