#pragma once
// The Edit menu's cut, copy, the three pastes, delete and crop for one editor window: each command
// is the window's project's own, and the controller decides when each is enabled. Made with its
// window's project and placed by the window controller, which holds it; main thread only.

#include "morva/shell/ZBViewlessSubcontroller.h"

#include <memory>

class MorvaProject;

class ZBEditController : public ZBViewlessSubcontroller {
public:
    explicit ZBEditController(std::shared_ptr<MorvaProject> project);

    // Off while a long operation runs and while recording; then by the active revision's length,
    // its selections and the clipboard.
    bool validateMenuItem(uip::MenuItemState& item) override;
    // The project's rule for document commands, whoever sends one (menu, toolbar, key).
    bool mayPerform(const std::string& action) const override;

private:
    std::shared_ptr<MorvaProject> m_project;
};
