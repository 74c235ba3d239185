/*
 * Turns the catalogue's entries into rows, sorts them so that each maker's rows lie together, then
 * walks them once, opening a submenu wherever the maker changes. The grouping relies wholly on
 * that sort.
 */
#include "morva/shell/AudioUnitsMenu.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

QCollator readingOrder() {
    // The C locale orders by code point, which is no one's reading order: English stands in.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers: "Reverb 2" comes before "Reverb 10".
    collator.setNumericMode(true);
    return collator;
}

struct Listed {
    QString maker;
    QString name;
    // Points into the caller's vector, so a row must not outlive the call.
    const vesk::AUCacheEntry* entry;
};

} // namespace

MenuModel audioUnitsMenuFor(const std::vector<vesk::AUCacheEntry>& entries,
                            const std::vector<std::string>& unreadableBundles) {
    std::vector<Listed> listed;
    listed.reserve(entries.size());
    for (const vesk::AUCacheEntry& entry : entries)
        listed.push_back(
            {QString::fromStdString(entry.manufacturer), QString::fromStdString(entry.name), &entry});
    const QCollator collator = readingOrder();
    // Makers that read alike ("Apple", "apple") stay apart, as the catalogue keeps them; a maker
    // of no name is none a person looks for.
    const QString unknown = QString::fromLatin1(vesk::utils::audio::kUnknownName);
    std::ranges::sort(listed, [&](const Listed& a, const Listed& b) {
        if ((a.maker == unknown) != (b.maker == unknown)) return b.maker == unknown;
        if (const int maker = collator.compare(a.maker, b.maker)) return maker < 0;
        // Without this tie-break the rows of "Apple" and "apple" would mix by plug-in name, and
        // each switch between them would open another submenu.
        if (a.maker != b.maker) return a.maker < b.maker;
        return collator.compare(a.name, b.name) < 0;
    });

    MenuModel menu = MainMenu::fixedAudioUnitsMenu();
    const size_t fixed = menu.items.size();
    for (const Listed& one : listed) {
        // The size test keeps the first maker out of the last fixed item, even if their titles
        // match. Rows of makers A, A, B give two submenus, with two items and one.
        if (menu.items.size() == fixed || menu.items.back().title != one.maker)
            menu.items.push_back({one.maker, "", {}, 0, {}});
        // These items all carry the same action; the uid tells which plug-in was picked.
        menu.items.back().submenu.push_back({one.name, "perform3rdPartyAUEffect:", {}, one.entry->uid, {}});
    }
    // The blank item goes between the makers and the notes, so it is added only when there are
    // both.
    if (!unreadableBundles.empty() && menu.items.size() > fixed) menu.items.push_back({});
    for (const std::string& bundle : unreadableBundles) {
        MenuItemModel note;
        note.title =
            QStringLiteral("%1 could not be read").arg(QFileInfo(QString::fromStdString(bundle)).fileName());
        note.enabled = false;
        menu.items.push_back(std::move(note));
    }
    return menu;
}
