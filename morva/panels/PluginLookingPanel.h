// The floating panel that says a plug-in a command asked for is being looked for while the plug-in
// scanner holds its making up (the launch's scan has not listed it yet, or its bundle is read
// again), with Cancel. Cancel, Escape and the close box give the pick up; a close its owner asks for
// with dismiss() does not. Owned by the effects controller; main thread only.
#pragma once

#include "morva/panels/PanelController.h"

#include <functional>

class NRUIButton;

class PluginLookingPanel : public PanelController {
public:
    // `name`: the plug-in's, as the command names it. `cancelled` is told when the user gives up.
    PluginLookingPanel(const QString& name, std::function<void()> cancelled);

    // What the panel says, and its title.
    static QString lookingText(const QString& name);
    // Closes the panel without giving the pick up (the plug-in was found, or failed), unless it is
    // closing already.
    void dismiss();
    NRUIButton* cancelButton() const { return m_cancelButton; }

protected:
    void loadContent(QWidget& content) override;
    void windowWillClose() override;

private:
    QString m_name;
    std::function<void()> m_cancelled;
    NRUIButton* m_cancelButton = nullptr;
};
