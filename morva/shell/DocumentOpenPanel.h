#pragma once
// The open panel: Qt's own file dialog (the same on every desktop) in which document bundles,
// folders named *.mrv, *.wnx or *.rix, are chosen like files instead of being entered. Runs
// modally; main thread only.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class DocumentOpenPanel : public QFileDialog {
public:
    // The bundle extensions, lower case, without the dot.
    static const QStringList& bundleExtensions();
    static bool isBundleDirectory(const QString& path);
    // What a document can import, lower case, each once.
    static QStringList importableExtensions();

    // Shows files with the extensions (any letter case) and the bundles, or every file.
    DocumentOpenPanel(const QString& title, const QStringList& extensions, QWidget* parent = nullptr);

    // The chosen path after the panel ended with Accepted.
    QString chosenPath() const { return m_chosenPath; }

    void accept() override;

private:
    void chooseBundle(const QString& path);

    QString m_chosenPath;
};
