/*
 * A bundle can be picked by entering its folder or by pressing Open on it, and both ways end in
 * chooseBundle, which records the path and closes the panel as accepted. A plain file goes through
 * accept and the file dialog's own checks instead.
 */
#include "morva/shell/DocumentOpenPanel.h"

#include "vesk/document/WaveDocument.h"

#include <QFileInfo>

const QStringList& DocumentOpenPanel::bundleExtensions() {
    static const QStringList extensions{QStringLiteral("mrv"), QStringLiteral("wnx"), QStringLiteral("rix")};
    return extensions;
}

// Only the part after the last dot counts, in any letter case: a folder "Take.1.MRV" is a bundle,
// a plain file "Take.mrv" is not.
bool DocumentOpenPanel::isBundleDirectory(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && bundleExtensions().contains(info.suffix().toLower());
}

QStringList DocumentOpenPanel::importableExtensions() {
    QStringList extensions;
    for (const std::string& extension : vesk::WaveDocument::supportedImportAudioFileExtensions())
        extensions << QString::fromStdString(extension).toLower();
    extensions.removeDuplicates();
    return extensions;
}

DocumentOpenPanel::DocumentOpenPanel(const QString& title, const QStringList& extensions, QWidget* parent)
    : QFileDialog(parent, title) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    for (const QString& extension : extensions) {
        // The filter matches letter for letter: give both cases.
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    }
    patterns.removeDuplicates();
    // A file without an extension opens by what it holds; "All files" lists it.
    setNameFilters({tr("Sound files and documents (%1)").arg(patterns.join(' ')), tr("All files (*)")});
    // Opening a bundle from the list chooses it rather than showing what is inside.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& directory) {
        if (isBundleDirectory(directory)) chooseBundle(directory);
    });
}

void DocumentOpenPanel::accept() {
    const QStringList selected = selectedFiles();
    if (!selected.isEmpty() && isBundleDirectory(selected.front())) {
        chooseBundle(selected.front());
        return;
    }
    // The base class may still keep the panel open, for instance when a typed file does not exist,
    // so the path counts only once the panel has ended with Accepted.
    if (!selected.isEmpty()) m_chosenPath = selected.front();
    QFileDialog::accept();
}

void DocumentOpenPanel::chooseBundle(const QString& path) {
    m_chosenPath = QFileInfo(path).absoluteFilePath();
    // The base accept would enter the folder, and this class's own would lead back here.
    done(QDialog::Accepted);
}
