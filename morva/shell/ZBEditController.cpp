/*
 * Forwards the Edit menu's commands to the project by action name and decides which menu items are
 * enabled. Both permission checks start from the project's acceptsDocumentCommands(); menu
 * validation then looks at the clipboard, the length and the selections.
 */
#include "morva/shell/ZBEditController.h"

#include "morva/project/MorvaProject.h"
#include "morva/project/ZBPasteBoardManager.h"

ZBEditController::ZBEditController(std::shared_ptr<MorvaProject> project) : m_project(std::move(project)) {
    respondTo("cut:", [this](QObject*) { m_project->cut(); });
    respondTo("copy:", [this](QObject*) { m_project->copy(); });
    respondTo("paste:", [this](QObject*) { m_project->paste(); });
    respondTo("pasteOverwrite:", [this](QObject*) { m_project->pasteOverwrite(); });
    respondTo("pasteMix:", [this](QObject*) { m_project->pasteMix(); });
    respondTo("delete:", [this](QObject*) { m_project->deleteSelected(); });
    respondTo("crop:", [this](QObject*) { m_project->crop(); });
}

bool ZBEditController::mayPerform(const std::string&) const {
    return m_project->acceptsDocumentCommands();
}

bool ZBEditController::validateMenuItem(uip::MenuItemState& item) {
    if (!m_project->acceptsDocumentCommands()) return false;
    auto document = m_project->document();

    const std::string& action = item.action;
    // Decided before the length check, so that pasting into an empty document stays possible.
    if (action == "paste:" || action == "pasteOverwrite:" || action == "pasteMix:")
        return !ZBPasteBoardManager::defaultManager().isEmpty();

    if (document->lengthInFrames(m_project->activeRevisionID()) < 1) return false;
    const auto selections = m_project->selectionsHoldingAudio();
    const bool one = selections.size() == 1;
    // These need exactly one selection holding audio, and one flagged valid for all channels;
    // delete below needs only the single selection. Two selections turn all four off.
    if (action == "cut:" || action == "copy:" || action == "crop:")
        return one && selections.front().range.m_validForAllChanels;
    if (action == "delete:") return one;
    return true;
}
