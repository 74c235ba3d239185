// A plug-in's own X11 interface in an effect panel: a native child window the interface opens its
// window in, sized to what the interface asks (ui:resize), else to the interface's window once the
// X server knows it. A 30 Hz timer shows the interface the controls that changed (presets,
// outputs) and lets it run; what it sets goes to the effect. Escape typed in the interface comes to
// this widget, whose panel takes it; every other key stays the interface's. Owned by its parent
// widget; main thread only.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace plugins {
class PluginInstance;
class PluginUI;
} // namespace plugins
namespace vesk::effects {
class AUEffect;
}

class PluginUIView : public QWidget {
public:
    // Whether the effect has an interface worth trying here: an X11 one whose required features
    // we give, on the X11 platform.
    static bool mayEmbed(const vesk::effects::AUEffect& effect);
    struct Owner {
        std::function<void()> sizeChanged;     // after each later size the interface asks for
        std::function<void()> unitWasReplaced; // the effect runs a new instance (another format,
                                               // a preset's state): this interface is closed, the
                                               // owner may embed one for the new instance
    };
    // Embeds the effect's interface in a new child of `parent`, which must already be in the
    // window it stays in (moving a native window to another would destroy the interface's).
    // Null when it has none or a step fails; a library that cannot be loaded is reported on the
    // console.
    static PluginUIView* create(std::shared_ptr<vesk::effects::AUEffect> effect, QWidget& parent,
                                Owner owner);
    // Closes the interface: members go before the widget's native window, the interface's parent.
    ~PluginUIView() override;

    plugins::PluginUI& pluginUI() const { return *m_ui; }

private:
    PluginUIView(std::shared_ptr<vesk::effects::AUEffect> effect, QWidget& parent);
    void idle();
    void askedSize(int width, int height);

    std::shared_ptr<vesk::effects::AUEffect> m_effect;
    // The instance the interface was made for: kept until the interface has closed, also once
    // the effect has replaced it.
    std::shared_ptr<plugins::PluginInstance> m_unit;
    std::unique_ptr<plugins::PluginUI> m_ui;
    Owner m_owner;
    QTimer m_idleTimer;
};
