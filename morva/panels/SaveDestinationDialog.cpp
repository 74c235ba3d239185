#include "morva/panels/SaveDestinationDialog.h"

#include "platform/ui/DialogPlacement.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// Settles the typed name before anything is asked, so that the question about replacing an
// existing entry asks about the file that will really be written: the dialog's own question would
// ask about the name as typed, before the extension is settled. A folder named with one of the
// extensions (a document bundle) is chosen like a file rather than entered.
class SaveDestinationDialog : public QFileDialog {
public:
    SaveDestinationDialog(const QString& title, const QString& kind, std::vector<vesk::Path> extensions,
                          const QString& startPath)
        : QFileDialog(nullptr, title, startPath), m_extensions(std::move(extensions)) {
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        QStringList patterns;
        for (const vesk::Path& extension : m_extensions)
            patterns << QStringLiteral("*.") + QString::fromStdString(extension.string());
        setNameFilter(kind + QStringLiteral(" (") + patterns.join(' ') + ')');
        if (!m_extensions.empty()) setDefaultSuffix(QString::fromStdString(m_extensions.front().string()));
        // A double click on a bundle in the list enters it; it is chosen instead.
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
            if (!isDocumentFolder(folder)) return;
            setDirectory(QFileInfo(folder).absolutePath());
            choose(folder);
        });
    }

    const std::optional<std::string>& chosen() const { return m_chosen; }

    void accept() override {
        const QStringList typed = selectedFiles();
        if (typed.isEmpty()) return;
        // Any other folder is entered, as the dialog does.
        if (QFileInfo(typed.front()).isDir() && !isDocumentFolder(typed.front()))
            return QFileDialog::accept();
        choose(typed.front());
    }

private:
    bool isDocumentFolder(const QString& path) const {
        const std::string extension = vesk::utils::fs::pathExtension(vesk::Path(path.toStdString()));
        return QFileInfo(path).isDir() &&
               std::any_of(m_extensions.begin(), m_extensions.end(), [&](const vesk::Path& chosen) {
                   return vesk::utils::str::lowercase(chosen.string()) == extension;
               });
    }

    // Ends the dialog with the settled name of `typed`, once the user agrees to replace what has
    // that name (a link there is replaced as the link).
    void choose(const QString& typed) {
        const std::string settled = withChosenExtension(typed.toStdString(), m_extensions);
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(settled, ec)) &&
            QMessageBox::warning(
                this, QApplication::applicationDisplayName(),
                tr("\u201C%1\u201D already exists. Do you want to replace it?")
                    .arg(QString::fromStdString(std::filesystem::path(settled).filename().string())),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            // Ready for another name.
            if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                field->setFocus();
                field->selectAll();
            }
            return;
        }
        m_chosen = settled;
        done(QDialog::Accepted);
    }

    std::vector<vesk::Path> m_extensions;
    std::optional<std::string> m_chosen;
};

} // namespace

namespace {

// The name of an existing file beside `path` that differs from it only in the letter case of the
// extension; `path` itself when nothing has its name already or no such file is there.
std::string existingNameOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path wanted(path);
    if (fs::exists(fs::symlink_status(wanted, ec)) || !wanted.has_extension()) return path;
    const std::string stem = wanted.stem().string(),
                      extension = vesk::utils::str::lowercase(wanted.extension().string());
    std::vector<std::string> matches;
    for (fs::directory_iterator it(wanted.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& name = it->path();
        if (name.stem() == stem && vesk::utils::str::lowercase(name.extension().string()) == extension)
            matches.push_back(name.string());
    }
    if (matches.empty()) return path;
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

} // namespace

std::string withChosenExtension(const std::string& path, const std::vector<vesk::Path>& extensions) {
    if (extensions.empty()) return path;
    const std::string own = vesk::utils::fs::pathExtension(vesk::Path(path));
    const bool ends = std::any_of(extensions.begin(), extensions.end(), [&](const vesk::Path& extension) {
        return vesk::utils::str::lowercase(extension.string()) == own;
    });
    if (ends && !own.empty()) return existingNameOf(path);
    std::string settled = path;
    while (settled.size() > 1 && settled.back() == '/')
        settled.pop_back();
    // "trail." with its extension is "trail.caf", not "trail..caf".
    const size_t name = settled.find_last_of('/') + 1;
    if (settled.find_first_not_of('.', name) != std::string::npos)
        while (settled.back() == '.')
            settled.pop_back();
    return existingNameOf(settled + '.' + extensions.front().string());
}

QString saveDialogStartPath(const pxo::optional<vesk::Path>& representedPath) {
    if (representedPath) {
        const QFileInfo file(QString::fromStdString(representedPath.value().string()));
        return file.absoluteDir().filePath(file.completeBaseName());
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return !music.isEmpty() && QFileInfo(music).isDir() ? music : QDir::homePath();
}

std::optional<std::string> chooseSaveDestination(const QString& title,
                                                 const std::vector<vesk::Path>& extensions,
                                                 const QString& startPath) {
    return chooseSaveDestinationOfKind(title, title, extensions, startPath);
}

std::optional<std::string> chooseSaveDestinationOfKind(const QString& title, const QString& kind,
                                                       const std::vector<vesk::Path>& extensions,
                                                       const QString& startPath) {
    SaveDestinationDialog dialog(title, kind, extensions, startPath);
    if (QWidget* over = QApplication::activeWindow()) uip::placeOverWindow(dialog, *over);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}
