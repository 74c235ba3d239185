#pragma once
// Undo and Redo for one editor window: each steps the window's project to the active revision's
// previous or next revision, and the menu items are titled after the step they would take back or
// do again. Made with its window's project and placed by the window controller, which holds it;
// main thread only.

#include "morva/shell/ZBViewlessSubcontroller.h"

#include <memory>

class MorvaProject;

class ZBHistoryController : public ZBViewlessSubcontroller {
public:
    explicit ZBHistoryController(std::shared_ptr<MorvaProject> project);

    // "Undo 'Cut'" while the active revision can be undone, else a disabled "Undo"; Redo alike.
    // While locked or recording the items are off and keep their titles.
    bool validateMenuItem(uip::MenuItemState& item) override;
    // The project's rule for document commands, whoever sends one (menu, toolbar, key).
    bool mayPerform(const std::string& action) const override;

private:
    std::shared_ptr<MorvaProject> m_project;
};
