#include "morva/panels/SaveDestinationDialog.h"

#include "platform/ui/DialogPlacement.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Settles the typed name before the dialog's own accept, so its question about replacing an
// existing file asks about the file that will really be written.
class SaveDestinationDialog : public QFileDialog {
public:
    SaveDestinationDialog(const QString& title, std::vector<vesk::Path> extensions, const QString& startPath)
        : QFileDialog(nullptr, title, startPath), m_extensions(std::move(extensions)) {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        QStringList patterns;
        for (const vesk::Path& extension : m_extensions)
            patterns << QStringLiteral("*.") + QString::fromStdString(extension.string());
        setNameFilter(title + QStringLiteral(" (") + patterns.join(' ') + ')');
        if (!m_extensions.empty()) setDefaultSuffix(QString::fromStdString(m_extensions.front().string()));
    }

    void accept() override {
        const QStringList typed = selectedFiles();
        if (!typed.isEmpty() && !QFileInfo(typed.front()).isDir()) {
            const QString settled =
                QString::fromStdString(withChosenExtension(typed.front().toStdString(), m_extensions));
            if (settled != typed.front()) selectFile(settled);
        }
        QFileDialog::accept();
    }

private:
    std::vector<vesk::Path> m_extensions;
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
    SaveDestinationDialog dialog(title, extensions, startPath);
    if (QWidget* over = QApplication::activeWindow()) uip::placeOverWindow(dialog, *over);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return withChosenExtension(dialog.selectedFiles().front().toStdString(), extensions);
}
