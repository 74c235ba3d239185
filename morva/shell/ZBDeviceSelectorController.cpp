/*
 * Offers a title-bar button whose popover lists the audio devices and sets the playback volume.
 * updateDevices() reads the devices on a worker and hands the answer to the main queue, where the
 * two stored lists are replaced and the list callbacks draw from them. A click runs the other way:
 * chooseDevice() configures the device on a worker, deviceChoiceEnded() reports on the main
 * thread, and a notification makes controllers with an open popover ask again. The flags and
 * stored lists are touched on the main thread alone, so they need no lock. The popover's widgets
 * are built on first need, so code that may run earlier tests for them.
 */
#include "morva/shell/ZBDeviceSelectorController.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewColorTaggedTextCell.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/Alerts.h"
#include "morva/shell/ZBWaveEditorWindowTitleBarView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Beep.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"

#include <atomic>
#include <cstdio>
#include <tuple>
#include <utility>

namespace {

constexpr double kPopoverWidth = 280;
constexpr double kListHeight = 110;
constexpr double kMargin = 10;
constexpr double kLabelHeight = 16;
// Room above the track for the value in percent.
constexpr double kSliderHeight = 40;

// What choosing a device means in each direction.
struct DirectionTraits {
    vesk::devices::AudioDeviceID (*configuredID)();
    // The id as it stands, not waiting for a device choice under way (which may be asking a
    // silent server): what the lists show.
    std::atomic<vesk::devices::AudioDeviceID> vesk::cfg::SysConfig::*shownID;
    bool (*configure)(vesk::devices::AudioDeviceID, pxo::Error&);
    // Must hold exactly one %s, since printf() is given the device's info string and nothing else.
    const char* settingFormat;
    const char* failure;
    const char* uidKey;
};

const DirectionTraits kInput{vesk::cfg::inputAudioDeviceID,      &vesk::cfg::SysConfig::inputAudioDeviceID,
                             vesk::cfg::setInputAudioDevice,     "Setting input device: %s\n",
                             "failed to set input device ...\n", MorvaDefaultsKeys::kInputDeviceUID};
const DirectionTraits kOutput{vesk::cfg::outputAudioDeviceID,      &vesk::cfg::SysConfig::outputAudioDeviceID,
                              vesk::cfg::setOutputAudioDevice,     "Setting output device: %s\n",
                              "failed to set output device ...\n", MorvaDefaultsKeys::kOutputDeviceUID};

// y is the lower edge of the heading. With y running upwards, passing a list's top edge puts the
// heading directly above that list.
NRUILabel* makeHeading(const QString& title, double y, QWidget* parent) {
    auto* label =
        uip::View::create<NRUILabel>(QRectF(kMargin, y, kPopoverWidth - 2 * kMargin, kLabelHeight), parent);
    label->setTitle(title);
    label->setFontSize(11);
    return label;
}

// Over an empty list while the sound server has not answered: the list is not empty for want of
// devices.
NRUILabel* makeWaitingWords(const QRectF& list, QWidget* parent) {
    // Centred on the list's height: for a list at y 60 and 110 high the label starts at 60 + 55 -
    // 8 = 107 and ends at 123, around the middle at 115.
    auto* label = uip::View::create<NRUILabel>(
        QRectF(list.x(), list.y() + list.height() / 2 - kLabelHeight / 2, list.width(), kLabelHeight),
        parent);
    label->setTitle(ZBDeviceSelectorController::kWaitingForServerText);
    label->setFontSize(11);
    label->setAlignment(NRUILabel::Center);
    // Hidden until showWhetherWaitingForTheServer() decides, as the list may already have rows to
    // show.
    label->hide();
    return label;
}

} // namespace

std::shared_ptr<ZBDeviceSelectorController>
ZBDeviceSelectorController::create(std::shared_ptr<MorvaProject> project, Hooks hooks) {
    // Each hook is filled in separately, so a caller may replace just one, and later calls need
    // not test for an empty function.
    if (!hooks.beep) hooks.beep = [] { uip::beep(); };
    if (!hooks.showError) hooks.showError = [](const pxo::Error& error) { alerts::presentError(error); };
    if (!hooks.listDevices)
        hooks.listDevices = [] {
            auto inputs = vesk::devices::readDevicesForScope(audio::Direction::Input);
            auto outputs = vesk::devices::readDevicesForScope(audio::Direction::Output);
            // One direction failing discards both, so the stored lists always come from the same
            // successful asking. An empty but readable direction still counts as read.
            if (!inputs || !outputs) return DeviceLists{{}, {}, false};
            return DeviceLists{std::move(*inputs), std::move(*outputs)};
        };
    std::shared_ptr<ZBDeviceSelectorController> controller(
        new ZBDeviceSelectorController(std::move(project), std::move(hooks)));
    // Registering takes a shared_ptr to the controller, which does not exist yet inside the
    // constructor; hence the work done here after construction.
    controller->m_project->registerListener(controller);
    // A choice follows the server's coming and its devices' changes: an open popover shows them.
    controller->m_devicesObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        kDevicesDidChangeNotification, nullptr,
        [weak = std::weak_ptr<ZBDeviceSelectorController>(controller)](const foundation::Notification&) {
            // The controller holds this observer, so the handler keeps only a weak pointer; a
            // strong one would be a cycle that keeps both alive.
            const auto self = weak.lock();
            // A hidden popover needs no refresh, because showDevicePopup() asks afresh at each
            // opening.
            if (!self || !self->m_popover || !self->m_popover->isVisible()) return;
            // The server may have answered only since an asking under way began: one follows it.
            if (self->m_listing)
                self->m_listAgain = true;
            else
                self->updateDevices();
        });
    return controller;
}

ZBDeviceSelectorController::ZBDeviceSelectorController(std::shared_ptr<MorvaProject> project, Hooks hooks)
    : m_project(std::move(project)), m_hooks(std::move(hooks)),
      m_button(
          uip::View::create<NRUIIconButton>(QRectF(0, 0, ZBWaveEditorWindowTitleBarView::kDeviceAnchorSide,
                                                   ZBWaveEditorWindowTitleBarView::kDeviceAnchorSide))) {
    m_button->setIcon(QStringLiteral("devices"));
    m_button->setIconSize({20, 20});
    m_button->setToolTip(QStringLiteral("Audio Devices"));
    // The action name must match the one given to respondTo() below, or the click finds no
    // handler.
    m_button->setAction("showDevicePopup:");
    m_button->setTarget(this);
    // A sender that is not a widget becomes null in the cast, and showDevicePopup() then falls
    // back to the title-bar button.
    respondTo("showDevicePopup:",
              [this](QObject* sender) { showDevicePopup(qobject_cast<QWidget*>(sender)); });
    respondTo("volumeChange:", [this](QObject*) { volumeChange(); });
}

ZBDeviceSelectorController::~ZBDeviceSelectorController() {
    // No shared_ptr to this object can be made once its destructor runs, so the controller cannot
    // pass itself here.
    m_project->unregisterListener({});
    // The popover has no parent widget to delete it. Its slider, lists and labels are its children
    // and go with it; deleting null is harmless if it was never made.
    delete m_popover.data();
    // Once placed in a title bar the button belongs to its parent widget, so it is deleted here
    // only while it has none. The QPointer is null if the parent has already gone.
    if (m_button && !m_button->parent()) delete m_button.data();
}

QWidget* ZBDeviceSelectorController::view() const {
    return m_button;
}

QWidget* ZBDeviceSelectorController::devicePopover() {
    makePopoverUnlessMade();
    return m_popover;
}

NRUISlider* ZBDeviceSelectorController::outputVolumeSlider() {
    makePopoverUnlessMade();
    return m_outputVolumeSlider;
}

NRUIListView* ZBDeviceSelectorController::inputDeviceListView() {
    makePopoverUnlessMade();
    return m_inputDeviceListView;
}

NRUIListView* ZBDeviceSelectorController::outputDeviceListView() {
    makePopoverUnlessMade();
    return m_outputDeviceListView;
}

// Must not be called from the constructor: the lists take weak_from_this() as their delegate,
// which is empty until a shared_ptr owns the controller.
void ZBDeviceSelectorController::makePopoverUnlessMade() {
    if (m_popover) return;
    // Lists, headings and slider from the bottom up, in the popover's y-up coordinates.
    const double height = 3 * kMargin + kSliderHeight + 2 * (kLabelHeight + kListHeight + kMargin);
    // The sum above is 30 + 40 + 2 * 136 = 342. From the bottom: slider 10 to 50, output list 60
    // to 170 with its heading to 186, input list 196 to 306 with its heading to 322, which leaves
    // 20 at the top.
    m_popover = new QWidget(nullptr, Qt::Popup);
    m_popover->resize(int(kPopoverWidth), int(height));
    m_popover->setAutoFillBackground(true);
    QPalette palette = m_popover->palette();
    palette.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    m_popover->setPalette(palette);

    double y = kMargin;
    m_outputVolumeSlider = uip::View::create<NRUISlider>(
        QRectF(kMargin, y, kPopoverWidth - 2 * kMargin, kSliderHeight), m_popover.data());
    m_outputVolumeSlider->setAction("volumeChange:");
    m_outputVolumeSlider->setTarget(this);
    m_outputVolumeSlider->setShowsValue(true);
    // The slider's value is a fraction of full volume: 0.5 reads "50 %".
    m_outputVolumeSlider->setValueTitleFormatter(
        [](float value, float) { return QString::asprintf("%.0f %%", double(value) * 100); });
    // Made during playback, it keeps still as a slider made earlier would.
    m_outputVolumeSlider->setAnimates(m_project->transportState() != vesk::TransportState::Playing);
    y += kSliderHeight + kMargin;
    // Each call advances y past the list, its heading and a margin, so the order of the two calls
    // below sets the order on screen: Output first and lower, Input above it.
    const auto makeList = [&](const QString& heading) {
        const QRectF frame(kMargin, y, kPopoverWidth - 2 * kMargin, kListHeight);
        auto* list = uip::View::create<NRUIListView>(frame, m_popover.data());
        list->setDrawsBorder(true);
        list->setDelegate(weak_from_this());
        y += kListHeight;
        makeHeading(heading, y, m_popover.data());
        y += kLabelHeight + kMargin;
        // Made after the list and with the same parent, so the words are stacked above it and are
        // not covered.
        return std::pair(list, makeWaitingWords(frame, m_popover.data()));
    };
    std::tie(m_outputDeviceListView, m_outputWaitingWords) = makeList(QStringLiteral("Output"));
    std::tie(m_inputDeviceListView, m_inputWaitingWords) = makeList(QStringLiteral("Input"));
}

void ZBDeviceSelectorController::showWhetherWaitingForTheServer() {
    if (!m_popover) return;
    // Both conditions matter: once an answer has been read, an empty list truly means no devices,
    // and a list with rows needs no words over it.
    m_inputWaitingWords->setVisible(!m_listsRead && m_inputDeviceList.empty());
    m_outputWaitingWords->setVisible(!m_listsRead && m_outputDeviceList.empty());
}

void ZBDeviceSelectorController::updateDevices() {
    // One asking at a time: a silent server would otherwise gather a worker per opening.
    if (m_listing) return;
    m_listing = true;
    // The worker gets its own copy of the hook and a weak pointer, so the controller may be
    // destroyed while the sound server is still being waited for.
    dispatch::globalQueue()->async([weak = weak_from_this(), list = m_hooks.listDevices] {
        // list() runs in the capture's initialiser, thus here on the worker, before anything is
        // queued; only the body runs on the main queue. Calling it inside the body would block the
        // main thread.
        dispatch::mainQueue()->async([weak, lists = list()]() mutable {
            const auto self = weak.lock();
            if (!self) return;
            // Cleared whether or not the read succeeded, otherwise one failure would stop all
            // later askings. It must also precede the repeat below, which returns at once while
            // m_listing is set.
            self->m_listing = false;
            // A list that could not be read keeps the last one read.
            if (lists.read) {
                self->m_listsRead = true;
                self->m_inputDeviceList = std::move(lists.inputs);
                self->m_outputDeviceList = std::move(lists.outputs);
            }
            // The flag is cleared as it is read, so several notices during one asking lead to a
            // single further one. That one is only queued here, and the answer just received is
            // still shown below.
            if (std::exchange(self->m_listAgain, false)) self->updateDevices();
            if (!self->m_popover) return;
            self->showWhetherWaitingForTheServer();
            self->m_inputDeviceListView->reloadData();
            self->m_outputDeviceListView->reloadData();
        });
    });
}

void ZBDeviceSelectorController::showDevicePopup(QWidget* sender) {
    // Comes first because the steps below use the slider and the waiting words without testing
    // them.
    makePopoverUnlessMade();
    updateDevices();
    showWhetherWaitingForTheServer();
    // The volume belongs to the document, so it is fetched at each opening; without a document the
    // slider keeps its last value.
    if (m_project->document()) m_outputVolumeSlider->setFloatValue(m_project->playbackVolume());
    QWidget* anchor = sender ? sender : m_button.data();
    if (!anchor) return;
    // Centred below the button.
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    // The popover's left edge goes half its width left of the button's middle: with a middle at x
    // 500 and a width of 280 it lands at 360.
    m_popover->move(below - QPoint(m_popover->width() / 2, 0));
    m_popover->show();
}

void ZBDeviceSelectorController::volumeChange() {
    // Reached through the slider's action, so the slider exists. One reading serves both the
    // project and the stored default, which keeps them equal.
    const float volume = m_outputVolumeSlider->floatValue();
    m_project->setPlaybackVolume(volume);
    foundation::UserDefaults::standard().setFloatForKey(volume, MorvaDefaultsKeys::kOutputMixerGain);
}

// --- Lists ----------------------------------------------------------------------------------------

const std::vector<vesk::devices::AudioDeviceInfo>*
ZBDeviceSelectorController::devicesOf(const NRUIListView& listView) const {
    // Lists are told apart by address. Before the popover is made both pointers are null and match
    // no list.
    if (&listView == m_inputDeviceListView) return &m_inputDeviceList;
    if (&listView == m_outputDeviceListView) return &m_outputDeviceList;
    return nullptr;
}

int64_t ZBDeviceSelectorController::numRowsInListView(NRUIListView& listView) {
    const auto* devices = devicesOf(listView);
    return devices ? static_cast<int64_t>(devices->size()) : 0;
}

uip::View* ZBDeviceSelectorController::cellForIndexInListView(int64_t, NRUIListView&) {
    // The row is ignored because a cell starts out blank; its text and colour come from
    // cellDataForIndexInListView().
    return uip::View::create<NRUIListViewColorTaggedTextCell>();
}

NRListViewCellData ZBDeviceSelectorController::cellDataForIndexInListView(int64_t row,
                                                                          NRUIListView& listView) {
    const auto* devices = devicesOf(listView);
    if (!devices) return {QStringLiteral("ERROR!"), uip::Color::rgb(1, 0, 0), std::nullopt};
    // The list may ask with a row from before its data was replaced, so the index is checked
    // before use: with three devices only 0 to 2 pass.
    if (row < 0 || row >= static_cast<int64_t>(devices->size()))
        return {QStringLiteral("LOL OUT OF BOUNDS!"), uip::Color::rgb(1, 0, 0), std::nullopt};
    const auto& device = (*devices)[size_t(row)];
    const DirectionTraits& traits = isOutputList(listView) ? kOutput : kInput;
    // shownID is a pointer to a member, so the same line reads the input or the output id from the
    // global configuration, depending on the traits.
    const bool current = device.deviceID == (vesk::cfg::g_syscfg.*traits.shownID).load();
    return {QString::fromStdString(device.name), current ? uip::Color::rgb(0, 1, 0) : uip::Color::white(0.5f),
            std::nullopt};
}

void ZBDeviceSelectorController::listViewUserDidClickCellAtIndex(NRUIListView& listView, int64_t row) {
    const auto* devices = devicesOf(listView);
    if (!devices) return;
    // A click outside the rows, such as -1 or 3 with three devices, beeps and changes nothing.
    if (row < 0 || row >= static_cast<int64_t>(devices->size())) {
        m_hooks.beep();
        return;
    }
    // A copy: the lists may take a new answer meanwhile.
    const vesk::devices::AudioDeviceInfo device = (*devices)[size_t(row)];
    chooseDevice(isOutputList(listView), device);
}

// The outcome is shared by the two functions below: the first fills it on the worker, the second
// reads it on the main thread after the first has ended.
void ZBDeviceSelectorController::chooseDevice(bool output, const vesk::devices::AudioDeviceInfo& device) {
    // Made on a worker after any choice under way: both may be asking a silent sound server.
    auto outcome = std::make_shared<ChoiceOutcome>();
    vesk::cfg::chooseDevicesMeanwhile(
        [output, device, outcome] {
            const DirectionTraits& traits = output ? kOutput : kInput;
            // Read inside the choice, whose own readers do not wait for it.
            if (device.deviceID == traits.configuredID()) return;
            std::printf(traits.settingFormat, device.info_string().c_str());
            outcome->tried = true;
            outcome->chosen = traits.configure(device.deviceID, outcome->error);
            if (!outcome->chosen) std::fputs(traits.failure, stdout);
        },
        [weak = weak_from_this(), output, device, outcome] {
            if (!outcome->tried) return;
            // The window may have closed during the choice. The setting and the notice below
            // concern the whole application, so they do not depend on this controller.
            if (auto self = weak.lock()) self->deviceChoiceEnded(output, *outcome);
            foundation::UserDefaults::standard().setObjectForKey(device.uid,
                                                                 (output ? kOutput : kInput).uidKey);
            foundation::NotificationCenter::defaultCenter().post(kDevicesDidChangeNotification);
        });
}

// The two flags passed to the project are input, then output: an output choice gives (false,
// true). The list is redrawn in either case, since the id behind its green row may have changed.
void ZBDeviceSelectorController::deviceChoiceEnded(bool output, const ChoiceOutcome& outcome) {
    // A device that fails leaves the configuration with none, so a second click tries again.
    if (outcome.chosen)
        m_project->audioDevicesDidChange(!output, output);
    else
        m_hooks.showError(outcome.error);
    (output ? m_outputDeviceListView : m_inputDeviceListView)->reloadData();
}

// --- Project callbacks ----------------------------------------------------------------------------

void ZBDeviceSelectorController::projectDidBeginPlayback(ProjectRef) {
    // Without a popover there is no slider to still; makePopoverUnlessMade() consults the
    // transport state when it makes one later.
    if (m_outputVolumeSlider) m_outputVolumeSlider->setAnimates(false);
}

void ZBDeviceSelectorController::projectDidFinishPlayback(ProjectRef) {
    if (m_outputVolumeSlider) m_outputVolumeSlider->setAnimates(true);
}
