#include "morva/panels/PluginUIView.h"

#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/PluginUI.h"
#include "platform/ui/WindowSystem.h"
#include "vesk/dsp/AUEffect.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

constexpr int kIdleIntervalMs = 1000 / 30;

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

bool PluginUIView::mayEmbed(const vesk::effects::AUEffect& effect) {
    const auto unit = effect.unit();
    return onX11() && unit && plugins::PluginUI::findEmbeddable(*unit);
}

PluginUIView::PluginUIView(std::shared_ptr<vesk::effects::AUEffect> effect, QWidget& parent)
    : QWidget(&parent), m_effect(std::move(effect)) {
    setAttribute(Qt::WA_NativeWindow);
}

PluginUIView* PluginUIView::create(std::shared_ptr<vesk::effects::AUEffect> effect, QWidget& parent,
                                   Owner owner) {
    auto unit = effect->unit();
    if (!onX11() || !unit) return nullptr;
    const auto description = plugins::PluginUI::findEmbeddable(*unit);
    if (!description) return nullptr;

    std::unique_ptr<PluginUIView> view(new PluginUIView(std::move(effect), parent));
    view->show();
    const WId parentWindow = view->winId();
    // The interface's window has the keyboard once clicked, and Qt never sees what is typed there:
    // Escape alone comes back, so that it closes the panel as it does elsewhere.
    uip::takeEscapeFromInside(parentWindow);
    // The interface makes its window through a connection of its own: ours must be there first.
    uip::flushWindowSystemRequests();
    PluginUIView* self = view.get();
    auto created = plugins::PluginUI::create(
        *description, *unit, parentWindow,
        {[self](uint32_t port, float value) {
             (void)self->m_effect->setControlValue(static_cast<vesk::Int32>(port), value);
         },
         [self](int width, int height) { self->askedSize(width, height); },
         // A file chosen in the interface's own dialog loads as one chosen in ours, and stays for Apply.
         [self](const std::string& uri, const plugins::ParameterValue& value) {
             self->m_effect->setParameterLater(uri, value);
         }});
    if (!created.ui) {
        if (created.failure == plugins::PluginUI::Failure::LibraryNotLoaded)
            std::fprintf(stderr, "Error loading AU view's bundle\n");
        return nullptr;
    }
    view->m_unit = std::move(unit);
    view->m_ui = std::move(created.ui);
    if (const auto asked = view->m_ui->requestedSize())
        view->resize(asked->first, asked->second);
    else
        view->resize(uip::nativeWindowSize(view->m_ui->window()));
    view->m_owner = std::move(owner);
    QObject::connect(&view->m_idleTimer, &QTimer::timeout, view.get(), [self] { self->idle(); });
    view->m_idleTimer.start(kIdleIntervalMs);
    return view.release();
}

void PluginUIView::idle() {
    // Closed once its instance no longer runs, before the instance goes.
    if (!m_ui || m_effect->unit() != m_unit) {
        m_idleTimer.stop();
        m_ui.reset();
        m_unit.reset();
        if (m_owner.unitWasReplaced) m_owner.unitWasReplaced();
        return;
    }
    m_ui->idle();
    // An interface that asks no size is measured until the X server knows its window: the
    // interface's own connection need not have got there when it returned.
    if (!size().isEmpty() || m_ui->requestedSize()) return;
    const QSize measured = uip::nativeWindowSize(m_ui->window());
    if (measured.isEmpty()) return;
    resize(measured);
    if (m_owner.sizeChanged) m_owner.sizeChanged();
}

PluginUIView::~PluginUIView() = default;

void PluginUIView::askedSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    resize(width, height);
    if (m_owner.sizeChanged) m_owner.sizeChanged();
}
