#include "morva/panels/ZBAUEffectPanelController.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/ChildWindowFollower.h"
#include "morva/panels/DialogStartFolder.h"
#include "morva/panels/EffectInputCheck.h"
#include "morva/panels/EffectTransportSwitches.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/PluginGenericView.h"
#include "morva/panels/PluginUIView.h"
#include "morva/panels/ZBAUHostView.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/MorvaProjectEventListener.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "platform/ui/WidgetFrame.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr double kMinimumWidth = 480;
constexpr double kMinimumHeight = 320;
constexpr double kControlsBand = 46; // below and above the plug-in's view
constexpr double kMargin = 12;
constexpr double kButtonWidth = 80;
constexpr double kControlHeight = 24;
constexpr double kPresetWidth = 220;

void printPreset(const vesk::effects::AUEffect& effect) {
    vesk::effects::AUEffectPreset present;
    if (effect.getPreset(present))
        std::printf("current preset: %i - %s\n", present.number, present.name.c_str());
}

} // namespace

ZBAUEffectPanelController::Frames ZBAUEffectPanelController::fittedFrames(const QSizeF& viewSize,
                                                                          double viewX) {
    const double w = viewSize.width(), h = viewSize.height();
    const QSizeF content(std::max(kMinimumWidth, w), std::max(kMinimumHeight, h + 2 * kControlsBand));
    const double y = h + 2 * kControlsBand < kMinimumHeight ? content.height() / 2 - h / 2 : kControlsBand;
    const double x = w < kMinimumWidth ? content.width() / 2 - w / 2 : viewX;
    return {content, QRectF(x, y, w, h)};
}

ZBAUEffectPanelController::ZBAUEffectPanelController(std::shared_ptr<MorvaProject> project,
                                                     std::shared_ptr<vesk::effects::AUEffect> effect,
                                                     foundation::UserDefaults& defaults)
    : PanelController(QString::fromStdString(effect->descriptiveName()), QSize(480, 320)),
      m_project(std::move(project)), m_effect(std::move(effect)), m_defaults(defaults),
      m_listener(makeTransportListener(this, [this] { updateTransportState(); })) {
    m_project->registerListener(m_listener);
    respondTo("apply:", [this](QObject*) { apply(); });
    respondTo("cancel:", [this](QObject*) { cancelOperation(); });
    respondTo("justClose:", [this](QObject*) { justClose(); });
    respondTo("toggleBypass:", [this](QObject*) { toggleBypass(); });
    respondTo("presetBoxDidChangeIndex:", [this](QObject* sender) {
        const auto index = m_presetButton->menu()->actions().indexOf(qobject_cast<QAction*>(sender));
        if (index >= 0) m_presetButton->setSelectedItemIndex(index);
        presetBoxDidChangeIndex();
    });
}

ZBAUEffectPanelController::~ZBAUEffectPanelController() {
    m_project->unregisterListener(m_listener);
    // The window goes later, but the interface's view calls back into this controller: it goes now.
    delete m_pluginUIView;
}

void ZBAUEffectPanelController::loadContent(QWidget& content) {
    m_auHostView = new ZBAUHostView(&content);
    m_switches = addEffectTransportSwitches(content, this, "toggleBypass:");
    m_presetButton = uip::View::create<NRUIPopupButton>(QRectF(0, 0, kPresetWidth, kControlHeight), &content);
    m_limitNote = addFormLabel(content, QRectF(), QString(), false);
    m_closeButton = addFormButton(content, QRectF(), QStringLiteral("Close"), this, "justClose:");
    m_cancelButton = addFormButton(content, QRectF(), QStringLiteral("Cancel"), this, "cancel:");
    m_applyButton = addFormButton(content, QRectF(), QStringLiteral("Apply"), this, "apply:");
}

void ZBAUEffectPanelController::windowDidLoad() {
    fillPresetBoxWithPresets(m_effect->factoryPresets());
    showLimitNote();
    initAUView();
    updateTransportState();
    m_effect->reset();
    m_closeButton->setVisible(!m_isSingleEffectMode);
    m_cancelButton->setVisible(m_isSingleEffectMode);
    m_applyButton->setVisible(m_isSingleEffectMode);
}

void ZBAUEffectPanelController::windowWillShow() {
    // Made before the panel shows, the interface gives the panel its size first: a slow one's
    // start does not move Apply from under a click made meanwhile.
    if (m_embedsOnShow) embedPluginUI();
}

void ZBAUEffectPanelController::windowDidShow() {
    ChildWindowFollower::follow(*window());
    if (auto delegate = m_delegate.lock()) delegate->effectPanelControllerDidShowWindow(this);
}

void ZBAUEffectPanelController::windowWillClose() {
    if (auto delegate = m_delegate.lock()) delegate->effectPanelControllerDidCloseWindow(this);
}

void ZBAUEffectPanelController::apply() {
    if (m_applyWaiting) return;
    if (m_effect->takingParameters()) {
        // A file or preset still loading: Apply goes on once the plug-in has it.
        m_applyWaiting = true;
        m_applyButton->setEnabled(false);
        m_effect->whenParametersTaken([panel = QPointer<QObject>(this), this] {
            dispatch::mainQueue()->async([panel, this] {
                if (!panel) return;
                m_applyWaiting = false;
                m_applyButton->setEnabled(true);
                apply();
            });
        });
        return;
    }
    if (!effectCanBeApplied(*m_effect)) return;
    if (auto delegate = m_delegate.lock()) delegate->effectPanelControllerDidApply(this);
    close();
}

void ZBAUEffectPanelController::cancelOperation() {
    // Alone, the effect goes with the panel: a file it still loads is for nothing.
    if (m_isSingleEffectMode) m_effect->stopTakingParameters();
    if (auto delegate = m_delegate.lock()) delegate->effectPanelControllerDidCancel(this);
    close();
}

void ZBAUEffectPanelController::justClose() {
    close();
}

void ZBAUEffectPanelController::toggleBypass() {
    m_effect->setIsBypassed(!m_effect->isBypassed());
    updateTransportState();
    if (auto delegate = m_delegate.lock()) delegate->effectPanelDidToggleEffectBytpass(this);
}

std::string ZBAUEffectPanelController::rememberedPresetKey() const {
    return "ZBAUEffectPanelController.lastPresetForEffect_" + m_effect->descriptiveName();
}

void ZBAUEffectPanelController::fillPresetBoxWithPresets(
    const std::vector<vesk::effects::AUEffectPreset>& presets) {
    if (presets.empty()) {
        m_presetButton->setTitle(QStringLiteral("No Presets"));
        m_presetButton->setEnabled(false);
        return;
    }
    vesk::effects::AUEffectPreset present;
    const bool hasPreset = m_effect->getPreset(present);
    const vesk::Int32 current = hasPreset ? present.number : 0;
    auto menu = std::make_shared<QMenu>();
    int64_t selected = 0;
    for (size_t i = 0; i < presets.size(); ++i) {
        uip::setMenuItemAction(menu->addAction(QString::fromStdString(presets[i].name)),
                               "presetBoxDidChangeIndex:", this);
        if (presets[i].number == current) selected = static_cast<int64_t>(i);
    }
    // The pop-up shows what the effect runs. One that runs no preset yet is given the one chosen
    // last for an effect of its name, so that its controls are the ones the pop-up names.
    bool runsShown = hasPreset;
    if (!hasPreset && m_defaults.objectForKey(rememberedPresetKey())) {
        const int64_t remembered = m_defaults.integerForKey(rememberedPresetKey());
        if (remembered >= 0 && remembered < static_cast<int64_t>(presets.size()) &&
            m_effect->setPreset(presets[static_cast<size_t>(remembered)])) {
            selected = remembered;
            runsShown = true;
        }
    }
    m_presetButton->setMenu(menu);
    m_presetButton->setSelectedItemIndex(selected);
    // A plug-in that has its file only from a preset is given the one shown ticked, as if chosen:
    // the tick would otherwise promise a file it does not have.
    if (!runsShown && m_effect->needsPreset())
        runsShown = m_effect->setPreset(presets[static_cast<size_t>(selected)]);
    // Its own settings are none of the presets.
    if (!runsShown) m_presetButton->setTitle(QStringLiteral("Presets"));
}

void ZBAUEffectPanelController::presetBoxDidChangeIndex() {
    const auto presets = m_effect->factoryPresets();
    if (presets.empty()) return;
    printPreset(*m_effect);
    const int64_t index = m_presetButton->selectedItemIndex();
    if (index < 0 || index >= static_cast<int64_t>(presets.size())) {
        std::printf("newPresetIndex > presets.size()!\n");
        std::fflush(stdout);
        return;
    }
    if (m_effect->setPreset(presets[static_cast<size_t>(index)])) {
        std::printf("preset successfuly set!\n");
        m_defaults.setIntegerForKey(index, rememberedPresetKey());
        printPreset(*m_effect);
    } else {
        std::printf("couldnt set preset!\n");
    }
    std::fflush(stdout);
}

void ZBAUEffectPanelController::showLimitNote() {
    const auto limit = m_effect->cannotWorkHere();
    m_limitNote->setVisible(limit.has_value());
    if (!limit) return;
    // The whole reason comes with Apply's message box; here only what fits beside the presets.
    m_limitNote->setTitle(*limit == vesk::effects::AUEffectLimit::Measures
                              ? QStringLiteral("Measures sound: cannot be applied")
                              : QStringLiteral("Set up in a window not shown here"));
    if (const auto refusal = MorvaProject::refusalToApply(*m_effect))
        m_limitNote->setToolTip(QString::fromStdString(refusal->happened));
}

void ZBAUEffectPanelController::initAUView() {
    // The plug-in's own interface lives in a native window, which must be made in the panel's
    // final window: it is embedded once that is there.
    m_embedsOnShow = PluginUIView::mayEmbed(*m_effect);
    if (m_embedsOnShow)
        fixFrame();
    else
        showGenericView();
}

void ZBAUEffectPanelController::embedPluginUI() {
    m_embedsOnShow = false;
    // An interface taller than the screen shows its top in this frame, and a bar beside it moves
    // it: the interface's native window cannot move into a scroll area once it is made.
    if (!m_pluginFrame) {
        m_pluginFrame = new QWidget(m_auHostView);
        m_pluginFrame->show();
        m_pluginScroller = new QScrollBar(Qt::Vertical, m_auHostView);
        m_pluginScroller->hide();
        QObject::connect(m_pluginScroller, &QScrollBar::valueChanged, m_pluginFrame, [this](int value) {
            if (m_pluginUIView) m_pluginUIView->move(0, -value);
        });
    }
    m_pluginUIView = PluginUIView::create(m_effect, *m_pluginFrame,
                                          {[this] { fixFrame(); },
                                           [this] {
                                               // Called from the old view's own timer.
                                               m_pluginUIView->deleteLater();
                                               m_pluginUIView = nullptr;
                                               m_auView = nullptr;
                                               embedPluginUI();
                                           }});
    if (!m_pluginUIView) {
        // A native frame would cover the generic view drawn in the host view.
        delete m_pluginFrame;
        delete m_pluginScroller;
        m_pluginFrame = nullptr;
        m_pluginScroller = nullptr;
        return showGenericView();
    }
    m_auView = m_pluginUIView;
    fixFrame();
}

void ZBAUEffectPanelController::showGenericView() {
    m_genericView = new PluginGenericView(m_effect, m_auHostView);
    m_genericView->setStartFolder(dialogStartFolder(m_project.get()));
    m_auView = m_genericView;
    const QSize natural = m_genericView->naturalSize();
    if (const int tallest = tallestView(); natural.height() > tallest) {
        // Apply and Cancel stay on the screen: the rows scroll between them and the presets.
        auto* scroller = new QScrollArea(m_auHostView);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroller->viewport()->setAutoFillBackground(false);
        scroller->setWidget(m_genericView);
        // The host view's dark shows through, as it does behind a view that fits.
        m_genericView->setAutoFillBackground(false);
        scroller->resize(natural.width() + scroller->verticalScrollBar()->sizeHint().width(), tallest);
        scroller->show();
        m_auView = scroller;
    }
    m_genericView->show();
    fixFrame();
}

int ZBAUEffectPanelController::tallestView() const {
    // Asked before the panel has its window too: the screen it opens on, under a panel's title bar.
    const QScreen* screen =
        window() && window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return std::numeric_limits<int>::max();
    const int bands = static_cast<int>(NRUIWindow::kPlatformTitlebarHeight + 2 * kControlsBand);
    return std::max(static_cast<int>(kMinimumHeight - 2 * kControlsBand),
                    screen->availableGeometry().height() - bands);
}

void ZBAUEffectPanelController::fixFrame() {
    const QSize viewSize = m_auView ? m_auView->size() : QSize();
    // Only the interface's own view can be too tall here: a long generic view scrolls in itself.
    const bool cut = m_pluginFrame && viewSize.height() > tallestView();
    const int barWidth = cut ? m_pluginScroller->sizeHint().width() : 0;
    const QSize shown = cut ? QSize(viewSize.width() + barWidth, tallestView()) : viewSize;
    const Frames frames = fittedFrames(QSizeF(shown), m_auView ? m_auView->x() : 0);
    setContentSize(frames.content.toSize(), Growth::AroundCentre);
    // The frames below are measured from the form's bottom edge: it must have its new size now,
    // not once its window's layout runs.
    contentView().resize(frames.content.toSize());
    uip::setWidgetFrame(*m_auHostView, frames.hostView);
    if (m_pluginFrame) {
        m_pluginFrame->setGeometry(0, 0, viewSize.width(), shown.height());
        m_pluginScroller->setGeometry(viewSize.width(), 0, barWidth, shown.height());
        m_pluginScroller->setRange(0, viewSize.height() - shown.height());
        m_pluginScroller->setPageStep(shown.height());
        m_pluginScroller->setVisible(cut);
    }
    if (m_auView)
        m_auView->setGeometry(0, m_pluginFrame ? -m_pluginScroller->value() : 0, viewSize.width(),
                              viewSize.height());
    placeWindowControls(frames.content);
}

void ZBAUEffectPanelController::placeWindowControls(const QSizeF& content) {
    const double width = content.width(), height = content.height();
    const double y = (kControlsBand - kControlHeight) / 2;
    placeEffectTransportSwitches(m_switches, QPointF(kMargin, y));
    const double right = width - kMargin - kButtonWidth;
    uip::setWidgetFrame(*m_applyButton, QRectF(right, y, kButtonWidth, kControlHeight));
    uip::setWidgetFrame(*m_closeButton, QRectF(right, y, kButtonWidth, kControlHeight));
    uip::setWidgetFrame(*m_cancelButton, QRectF(right - 10 - kButtonWidth, y, kButtonWidth, kControlHeight));
    uip::setWidgetFrame(*m_presetButton,
                        QRectF(kMargin, height - kControlsBand + y, kPresetWidth, kControlHeight));
    const double noteX = kMargin + kPresetWidth + kMargin;
    uip::setWidgetFrame(*m_limitNote,
                        QRectF(noteX, height - kControlsBand + y, width - noteX - kMargin, kControlHeight));
}

void ZBAUEffectPanelController::updateTransportState() {
    if (!m_switches.play) return;
    mirrorDocumentTransport(m_switches, *m_project);
    m_switches.bypass->setOn(!m_effect->isBypassed());
}
