/*
 * Sends undo and redo to the project and keeps the two menu titles in step with the active
 * revision. Validation asks the document whether a step exists and, if so, builds the title from
 * that step's label.
 */
#include "morva/shell/ZBHistoryController.h"

#include "morva/project/MorvaProject.h"

#include <QObject>

namespace {

// "Undo 'Cut'"; a label that quotes something itself (an import names its file in single quotes)
// goes in double quotes, so the quotes pair up as they read.
QString titled(const QString& command, const std::string& label) {
    const QString text = QString::fromStdString(label);
    // Both values go into one arg() call, which fills the places in a single pass, so a label
    // containing "%1" is left as it is. The label Import 'a.wav' gives Undo "Import 'a.wav'".
    return text.contains(u'\'') ? QStringLiteral("%1 \"%2\"").arg(command, text)
                                : QStringLiteral("%1 '%2'").arg(command, text);
}

} // namespace

ZBHistoryController::ZBHistoryController(std::shared_ptr<MorvaProject> project)
    : m_project(std::move(project)) {
    respondTo("performUndo:", [this](QObject*) { m_project->undo(); });
    respondTo("performRedo:", [this](QObject*) { m_project->redo(); });
}

bool ZBHistoryController::mayPerform(const std::string&) const {
    return m_project->acceptsDocumentCommands();
}

bool ZBHistoryController::validateMenuItem(uip::MenuItemState& item) {
    if (!m_project->acceptsDocumentCommands()) return false;
    auto document = m_project->document();

    const auto revision = m_project->activeRevisionID();
    if (item.action == "performUndo:") {
        const bool can = document->canUndo(revision);
        // The title is set in both cases, so an item that turns off does not keep the label of an
        // earlier step.
        item.title = can ? titled(QObject::tr("Undo"), document->undoLabel(revision)) : QObject::tr("Undo");
        return can;
    }
    if (item.action == "performRedo:") {
        const bool can = document->canRedo(revision);
        item.title = can ? titled(QObject::tr("Redo"), document->redoLabel(revision)) : QObject::tr("Redo");
        return can;
    }
    return true;
}
