#include "morva/shell/ZBHistoryController.h"

#include "morva/project/MorvaProject.h"

#include <QObject>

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
        item.title = can ? QObject::tr("Undo '%1'").arg(QString::fromStdString(document->undoLabel(revision)))
                         : QObject::tr("Undo");
        return can;
    }
    if (item.action == "performRedo:") {
        const bool can = document->canRedo(revision);
        item.title = can ? QObject::tr("Redo '%1'").arg(QString::fromStdString(document->redoLabel(revision)))
                         : QObject::tr("Redo");
        return can;
    }
    return true;
}
