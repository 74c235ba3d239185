/*
 * Searches the project's document for silent ranges on a background queue and hands the result to
 * a delegate. The sliders are read on the main thread, the search runs on captured values, and its
 * answer returns to the main thread, where a generation counter drops answers that a newer request
 * has overtaken. The ranges are kept as found; the selected mode reshapes them only when
 * detectedRanges is read. While the project records, detection and Apply are refused and their
 * buttons are disabled.
 */
#include "morva/panels/ZBSilenceDetectPanelController.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUISegmentedButton.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/SilenceRangeTransform.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/View.h"
#include "vesk/foundation/Utils.h"

#include <QPointer>

#include <optional>

namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 220;
// Tall enough for the value title the sliders show above their track's right end.
constexpr double kSliderHeight = 40;
// The right end of the minimum-length slider, in seconds.
constexpr float kLongestMinimumSeconds = 3.0f;

} // namespace

// Hears the project's recording callbacks for the panel, which the project can only hold weakly.
class ZBSilenceDetectPanelController::RecordingListener : public MorvaProjectEventListener {
public:
    // Stores a plain reference, which is why the panel's destructor has to unregister the
    // listener.
    explicit RecordingListener(ZBSilenceDetectPanelController& panel) : m_panel(panel) {}
    void projectDidBeginRecording(ProjectRef) override { m_panel.lockUI(); }
    void projectDidFinishRecording(ProjectRef) override { m_panel.unlockUI(); }

private:
    ZBSilenceDetectPanelController& m_panel;
};

ZBSilenceDetectPanelController::ZBSilenceDetectPanelController(std::shared_ptr<MorvaProject> project)
    : PanelController(QStringLiteral("Detect Silence"), QSize(kWidth, kHeight)),
      m_project(std::move(project)), m_listener(std::make_shared<RecordingListener>(*this)),
      m_detector([](const std::shared_ptr<const vesk::WaveDocument>& document,
                    vesk::WaveDocumentRevisionID revision, double threshold, double minimumSeconds) {
          // The default search. It works on its arguments alone and captures no panel, so it can
          // run on another thread.
          return document->detectSilence(revision, threshold, minimumSeconds);
      }) {
    // m_listener keeps the listener alive for as long as the panel exists; the project's weak hold
    // would not.
    m_project->registerListener(m_listener);
    respondTo("detect:", [this](QObject*) { detect(); });
    respondTo("detectModeDidChange:",
              [this](QObject* sender) { detectModeDidChange(dynamic_cast<NRUIButton*>(sender)); });
    respondTo("ok:", [this](QObject*) { apply(); });
}

ZBSilenceDetectPanelController::~ZBSilenceDetectPanelController() {
    // Ends the callbacks before the panel they refer to is gone.
    m_project->unregisterListener(m_listener);
}

void ZBSilenceDetectPanelController::loadContent(QWidget& content) {
    const auto addModeButton = [&](double x, const QString& title) {
        auto* button = uip::View::create<NRUISegmentedButton>(QRectF(x, kHeight - 44, 100, 24), &content);
        // The three mode buttons are switches with one shared action; detectModeDidChange makes
        // them exclusive.
        button->setTitle(title);
        button->setIsSwitch(true);
        button->setTarget(this);
        button->setAction("detectModeDidChange:");
        return button;
    };
    m_modeMarkButton = addModeButton(40, QStringLiteral("Silences"));
    m_modeInvertButton = addModeButton(140, QStringLiteral("Between"));
    m_modeDropButton = addModeButton(240, QStringLiteral("Middles"));
    m_modeMarkButton->setOn(true);

    // Each label beside its slider's track, which runs through the slider's middle.
    const double thresholdY = kHeight - 56 - kSliderHeight, timeY = thresholdY - kSliderHeight - 4;
    // thresholdY is 220 - 56 - 40 = 124 and timeY is 124 - 40 - 4 = 80. This label starts at 124 +
    // 20 - 9 = 135 and is 18 high, so it centres on 144, the middle of its slider.
    addFormLabel(content, QRectF(16, thresholdY + kSliderHeight / 2 - 9, 90, 18),
                 QStringLiteral("Threshold:"));
    m_thresholdSlider =
        uip::View::create<NRUISlider>(QRectF(114, thresholdY, kWidth - 130, kSliderHeight), &content);
    m_thresholdSlider->setAnimates(false);
    m_thresholdSlider->setShowsValue(true);
    // The position is taken as a linear amplitude and only the title is in decibels: the initial
    // 0.01 reads "-40.00 db".
    m_thresholdSlider->setValueTitleFormatter([](float position, float) {
        return QString::asprintf("%.2f db", double(vesk::utils::math::linearToDecibel(position)));
    });
    m_thresholdSlider->setFloatValue(0.01f);

    addFormLabel(content, QRectF(16, timeY + kSliderHeight / 2 - 9, 90, 18), QStringLiteral("Minimum:"));
    m_timeSlider = uip::View::create<NRUISlider>(QRectF(114, timeY, kWidth - 130, kSliderHeight), &content);
    m_timeSlider->setAnimates(false);
    m_timeSlider->setShowsValue(true);
    // Maps the 0 to 1 position to 0 to 3 seconds, the value detect() reads; halfway is 1.5.
    m_timeSlider->setValueTransformer([](float position) { return position * kLongestMinimumSeconds; });
    m_timeSlider->setValueTitleFormatter(
        [](float, float seconds) { return QString::asprintf("%.2f sec", double(seconds)); });
    // A third of the track, which the transformer turns into one second.
    m_timeSlider->setFloatValue(1.0f / kLongestMinimumSeconds);

    m_detectButton =
        addFormButton(content, QRectF(16, 16, 90, 26), QStringLiteral("Detect"), this, "detect:");
    m_cancelButton = addFormButton(content, QRectF(kWidth - 212, 16, 90, 26), QStringLiteral("Cancel"), this,
                                   "cancelOperation:");
    m_applyButton =
        addFormButton(content, QRectF(kWidth - 106, 16, 90, 26), QStringLiteral("Apply"), this, "ok:");
}

void ZBSilenceDetectPanelController::windowDidShow() {
    if (auto delegate = m_delegate.lock()) delegate->silenceDetectorPanelDidShowWindow(this);
}

void ZBSilenceDetectPanelController::windowWillClose() {
    if (auto delegate = m_delegate.lock()) delegate->silenceDetectorPanelDidCloseWindow(this);
}

bool ZBSilenceDetectPanelController::isRecording() const {
    return m_project->isRecording();
}

void ZBSilenceDetectPanelController::detect() {
    // Called for its effect: the sliders read below exist only once the content is loaded.
    contentView();
    // Checked here as well as through the disabled buttons, since detect() can also be called
    // directly.
    if (isRecording()) return;
    auto document = m_project->document();
    if (!document) return;
    // Widgets may be touched on the main thread only, so both values are read before the work is
    // queued.
    const double threshold = m_thresholdSlider->transformedValue();
    const double minimumSeconds = m_timeSlider->transformedValue();
    // Each request takes the next number, and the answer carries it back. After two quick requests
    // numbered 1 and 2, answer 1 is dropped even if it arrives last.
    const uint64_t generation = ++m_newestGeneration;
    // The revision is fixed now, at the time of the request. The QPointer becomes null when the
    // panel is destroyed; the worker only passes it on, and it is tested on the main thread, where
    // the panel lives.
    dispatch::globalQueue(dispatch::Priority::High)
        ->async([panel = QPointer<ZBSilenceDetectPanelController>(this), detector = m_detector, document,
                 revision = m_project->activeRevisionID(), threshold, minimumSeconds, generation]() mutable {
            Result<std::vector<vesk::Range>> found = detector(document, revision, threshold, minimumSeconds);
            // Stays empty when the search fails, and then nothing is delivered and the earlier
            // ranges remain. A search that succeeds without finding silence delivers an empty
            // list, which replaces them.
            std::optional<std::vector<vesk::Range>> ranges;
            if (found) ranges = std::move(found.value());
            // The document goes back with the answer: the panel and its window may have closed
            // meanwhile, and the document belongs to the main thread.
            dispatch::mainQueue()->async(
                [panel, generation, document = std::move(document), ranges = std::move(ranges)]() mutable {
                    if (panel && ranges) panel->detectionDidFinish(generation, std::move(*ranges));
                });
        });
}

void ZBSilenceDetectPanelController::detectionDidFinish(uint64_t generation,
                                                        std::vector<vesk::Range> ranges) {
    // A detection started later decides what the preview and Apply show.
    if (generation != m_newestGeneration) return;
    // Stored before the delegate is told, so that a delegate reading detectedRanges in the
    // callback gets the new ones.
    setDetectedRanges(std::move(ranges));
    if (auto delegate = m_delegate.lock()) delegate->silenceDetectorPanelDidDetectRanges(this);
}

void ZBSilenceDetectPanelController::detectModeDidChange(NRUIButton* button) {
    contentView();
    // Turns on the clicked button and turns off the other two, so clicking the active mode again
    // leaves it on. A null button turns all three off, which detectionMode reads as
    // kSilenceModeMark.
    for (NRUIButton* mode : {m_modeMarkButton, m_modeInvertButton, m_modeDropButton})
        mode->setOn(mode == button);
    // A new search also leads to the delegate's callback, through which it learns of the ranges in
    // the new mode.
    detect();
}

int32_t ZBSilenceDetectPanelController::detectionMode() const {
    if (m_modeInvertButton && m_modeInvertButton->isOn()) return kSilenceModeInvert;
    if (m_modeDropButton && m_modeDropButton->isOn()) return kSilenceModeDrop;
    // Also the answer before the content is loaded, while the button pointers are still null.
    return kSilenceModeMark;
}

std::vector<vesk::Range> ZBSilenceDetectPanelController::detectedRanges() const {
    // Worked out on each call from the untouched search result, so changing modes back and forth
    // loses nothing.
    return transformedSilences(m_detectedRanges, detectionMode());
}

void ZBSilenceDetectPanelController::apply() {
    // Refuses without closing, so the panel stays open for use after the recording ends.
    if (isRecording()) return;
    if (auto delegate = m_delegate.lock()) delegate->silenceDetectorPanelDidApply(this);
    close();
}

void ZBSilenceDetectPanelController::lockUI() {
    // A recording can begin before the panel's content is loaded, when the button pointers are
    // still null.
    contentView();
    // Cancel is left out, so the panel can still be dismissed during a recording.
    for (NRUIButton* button :
         {m_detectButton, m_applyButton, m_modeMarkButton, m_modeInvertButton, m_modeDropButton})
        button->setEnabled(false);
}

void ZBSilenceDetectPanelController::unlockUI() {
    contentView();
    // Covers every button lockUI disables; one added there has to be added here too, or it stays
    // disabled after the first recording.
    for (NRUIButton* button : {m_detectButton, m_cancelButton, m_applyButton, m_modeMarkButton,
                               m_modeInvertButton, m_modeDropButton})
        button->setEnabled(true);
}
