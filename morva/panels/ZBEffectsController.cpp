/*
 * Turns the editor's effect, conversion and generator commands into edits on the project. One
 * table ties action names to methods: the constructor registers its entries with the responder and
 * validation looks names up in it. A command without parameters hands its work straight to the
 * project, while one with parameters goes through openPanel, which keeps one panel per slot and
 * makes this object its delegate. The panel's DidApply callback then reads the values and asks the
 * project for the edit, and its DidCloseWindow callback empties the slot.
 */
#include "morva/panels/ZBEffectsController.h"

#include "morva/panels/GeneratorModes.h"
#include "morva/panels/PluginEffectTags.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/dsp/AudioGenerator.h"
#include "vesk/dsp/AudioProcess.h"

#include <algorithm>

namespace {

// The fixed plug-in item that validateAction refuses for anything but two channels, even while the
// installed plug-ins are still unknown.
constexpr int kMatrixReverbTag = 13;

// The panel goes once the close that reported it is over.
template <typename Panel> void releaseLater(std::unique_ptr<Panel>& slot) {
    // release() empties the slot at once, so a new panel can take it, while the old object lives
    // on until Qt's event loop deletes it. Resetting the slot instead would destroy a panel whose
    // own close is still on the call stack.
    if (slot) slot.release()->deleteLater();
}

using Command = void (ZBEffectsController::*)();

// An entry here both registers a command and lets it through validation. Names are compared whole,
// so the trailing colon is part of the key.
const std::vector<std::pair<std::string, Command>>& menuCommands() {
    static const std::vector<std::pair<std::string, Command>> commands{
        {"swapChannels:", &ZBEffectsController::swapChannels},
        {"reverse:", &ZBEffectsController::reverse},
        {"fadeInSelection:", &ZBEffectsController::fadeInSelection},
        {"fadeOutSelection:", &ZBEffectsController::fadeOutSelection},
        {"silenceSelection:", &ZBEffectsController::silenceSelection},
        {"invertSamples:", &ZBEffectsController::invertSamples},
        {"convertToMono:", &ZBEffectsController::convertToMono},
        {"convertToMonoMixdown:", &ZBEffectsController::convertToMonoMixdown},
        {"convertToStereo:", &ZBEffectsController::convertToStereo},
        {"changeSampleRate:", &ZBEffectsController::changeSampleRate},
        {"changeBitDepth:", &ZBEffectsController::changeBitDepth},
        {"amplify:", &ZBEffectsController::amplify},
        {"normalize:", &ZBEffectsController::normalize},
        {"generateSineWave:", &ZBEffectsController::generateSineWave},
        {"insertSilence:", &ZBEffectsController::insertSilence},
    };
    return commands;
}

// The plug-in commands validate here too; the plug-in panels that answer them open elsewhere.
bool isControllerAction(const std::string& action) {
    // The table's member pointers take no arguments, and the two plug-in commands need a tag or
    // uid, so these names are matched by hand.
    if (action == "performAUEffect:" || action == "perform3rdPartyAUEffect:" || action == "showEffectRack:")
        return true;
    return std::any_of(menuCommands().begin(), menuCommands().end(),
                       [&](const auto& command) { return command.first == action; });
}

} // namespace

ZBEffectsController::ZBEffectsController(std::shared_ptr<MorvaProject> project, QWidget* window,
                                         foundation::UserDefaults& defaults, std::function<void()> beep)
    : m_project(std::move(project)), m_window(window), m_defaults(defaults), m_beep(std::move(beep)) {
    // The member pointer is copied into the handler, which calls it on this object; the QObject
    // sender is ignored.
    for (const auto& [action, command] : menuCommands())
        respondTo(action, [this, command](QObject*) { (this->*command)(); });
    respondToPluginCommands();
}

ZBEffectsController::~ZBEffectsController() = default;

// Tests run from general to specific, and their order matters: the generators are let through
// before the length test, so they stay enabled in an empty document while the rest are refused
// there.
bool ZBEffectsController::validateAction(const std::string& action, int tag) const {
    if (!isControllerAction(action)) return false;
    if (!m_project->acceptsDocumentCommands()) return false;
    auto document = m_project->document();
    if (action == "generateSineWave:" || action == "insertSilence:") return true;
    if (document->lengthInFrames(m_project->activeRevisionID()) < 1) return false;
    const vesk::Int32 channels = m_project->workingFormat().channelCount;
    // With 1 channel both mono items are off and stereo is on; with 2 it is the reverse; with 6
    // all three are on.
    if (action == "convertToMono:" || action == "convertToMonoMixdown:") return channels > 1;
    if (action == "convertToStereo:") return channels != 2;
    if (action == "swapChannels:") {
        const auto selections = m_project->allSelections();
        // No selection at all passes, and otherwise one selection across all channels is enough: a
        // pair of selections, one limited to a single channel and one spanning both, still enables
        // the command.
        return channels == 2 &&
               (selections.empty() ||
                std::any_of(selections.begin(), selections.end(), [](const vesk::Selection& selection) {
                    return selection.range.m_validForAllChanels;
                }));
    }
    // Comes before the plug-in lookup so that the channel rule holds whether or not the installed
    // plug-ins are known.
    if (action == "performAUEffect:" && tag == kMatrixReverbTag && channels != 2) return false;
    // Once the installed plug-ins are known, a fixed item without a plug-in for this channel count
    // could only end in the init error; until then the command itself reports it.
    if (action == "performAUEffect:" && knownPlugins())
        return pluginForTag(tag, channels, *knownPlugins()).has_value();
    return true;
}

// Looser than validateAction: the name is ignored, so a yes here says nothing about length or
// channel count.
bool ZBEffectsController::mayPerform(const std::string&) const {
    return m_project->acceptsDocumentCommands();
}

bool ZBEffectsController::validateMenuItem(uip::MenuItemState& item) {
    // Narrowing the tag to int affects only performAUEffect, the one action whose tag
    // validateAction reads.
    return validateAction(item.action, static_cast<int>(item.tag));
}

// A visible panel is only brought forward and `make` is not called, so it keeps the values it was
// made with. A panel left in the slot but not visible is replaced, so the new one starts from the
// project's current state.
template <typename Panel, typename Make>
void ZBEffectsController::openPanel(std::unique_ptr<Panel>& slot, Make make) {
    if (slot && slot->window() && slot->window()->isVisible()) {
        slot->showWindow(m_window);
        return;
    }
    releaseLater(slot);
    slot = make();
    // Yields a usable delegate only while a shared_ptr owns this controller, and so cannot be
    // moved into the constructor.
    slot->setDelegate(weak_from_this());
    slot->contentView();
    // Shown on the next pass of the run loop, as a menu command's panel is.
    dispatch::mainQueue()->async([panel = QPointer<Panel>(slot.get()), window = m_window] {
        if (panel) panel->showWindow(window);
    });
}

// Effects go to the project as a list, here always of one, whereas fades, reverse and normalize
// are processes and take applyProcessOnSelectedRanges.
void ZBEffectsController::applyEffectOnSelectedRanges(std::shared_ptr<vesk::AudioEffect> effect) {
    m_project->applyEffects({std::move(effect)});
}

void ZBEffectsController::applyFade(float startGain, float endGain) {
    auto fade = std::make_shared<vesk::processes::Fade>();
    fade->init(startGain, endGain);
    m_project->applyProcessOnSelectedRanges(fade);
}

void ZBEffectsController::swapChannels() {
    applyEffectOnSelectedRanges(std::make_shared<vesk::effects::SwapChannels>());
}

void ZBEffectsController::reverse() {
    m_project->applyProcessOnSelectedRanges(std::make_shared<vesk::processes::Reverse>());
}

void ZBEffectsController::fadeInSelection() {
    applyFade(0.0f, 1.0f);
}

void ZBEffectsController::fadeOutSelection() {
    applyFade(1.0f, 0.0f);
}

void ZBEffectsController::silenceSelection() {
    applyEffectOnSelectedRanges(std::make_shared<vesk::effects::Mute>());
}

void ZBEffectsController::invertSamples() {
    applyEffectOnSelectedRanges(std::make_shared<vesk::effects::InvertSamples>());
}

void ZBEffectsController::convertToMono() {
    m_project->convertToMono();
}

void ZBEffectsController::convertToMonoMixdown() {
    m_project->convertToMonoMixdown();
}

void ZBEffectsController::convertToStereo() {
    m_project->convertToStereo();
}

void ZBEffectsController::changeSampleRate() {
    openPanel(m_sampleRatePanel, [&] {
        return std::make_unique<ZBSampleRateAdjustmentPanelController>(m_project->workingFormat().sampleRate);
    });
}

void ZBEffectsController::changeBitDepth() {
    openPanel(m_bitDepthPanel, [&] {
        // The panel works in bits and the format in bytes: 2 bytes per sample gives 16, 3 gives
        // 24.
        return std::make_unique<ZBBitDepthAdjustmentPanelController>(
            vesk::Int64(m_project->playbackFormat().bytePerSample) * 8);
    });
}

void ZBEffectsController::amplify() {
    openPanel(m_amplifyPanel, [&] {
        auto panel = std::make_unique<ZBAmplifyPanelController>(m_project, m_defaults);
        // Runs inside `make`, thus before openPanel sets the delegate or shows the panel.
        panel->configureWithDocument();
        return panel;
    });
}

void ZBEffectsController::normalize() {
    openPanel(m_normalizePanel, [&] { return std::make_unique<ZBNormalizePanelController>(m_defaults); });
}

void ZBEffectsController::generateSineWave() {
    openPanel(m_sinePanel, [&] {
        return std::make_unique<ZBSineWaveGeneratorPanelController>(m_defaults,
                                                                    m_project->workingFormat().sampleRate);
    });
}

void ZBEffectsController::insertSilence() {
    openPanel(m_silencePanel,
              [&] { return std::make_unique<ZBSilenceGeneratorPanelController>(m_defaults); });
}

// Closes the plug-in panels only. The parameter panels stay, and their Apply callbacks act on
// whatever the project holds at that moment.
void ZBEffectsController::configureWithNewDocument() {
    closeAUEffectPanels();
}

void ZBEffectsController::destroyEverything() {
    // The rack's cancel empties the document's chain and closes its members' panels.
    if (m_effectRack) m_effectRack->cancelOperation();
    // A plug-in still looked for would otherwise open its panel over a window that has gone.
    giveUpPicks();
    closeAUEffectPanels();
    // The list holds plain pointers because each close reports back and empties its slot during
    // the loop; deferred deletion keeps the panel alive until its close returns.
    for (PanelController* panel : std::initializer_list<PanelController*>{
             m_sampleRatePanel.get(), m_bitDepthPanel.get(), m_amplifyPanel.get(), m_normalizePanel.get(),
             m_sinePanel.get(), m_silencePanel.get()})
        if (panel) panel->close();
}

// The sender is not needed here or in the sibling callbacks, since each kind of panel has exactly
// one slot.
void ZBEffectsController::sampleRateAdjustmentPanelControllerDidCloseWindow(
    ZBSampleRateAdjustmentPanelController*) {
    releaseLater(m_sampleRatePanel);
}

void ZBEffectsController::sampleRateAdjustmentPanelControllerDidApply(
    ZBSampleRateAdjustmentPanelController* panel) {
    m_project->convertSampleRate(panel->adjustedSampleRate(), panel->resample());
}

void ZBEffectsController::bitDepthAdjustmentPanelControllerDidCloseWindow(
    ZBBitDepthAdjustmentPanelController*) {
    releaseLater(m_bitDepthPanel);
}

void ZBEffectsController::bitDepthAdjustmentPanelControllerDidApply(
    ZBBitDepthAdjustmentPanelController* panel) {
    m_project->changeBitDepth(panel->adjustedBitDepth());
}

void ZBEffectsController::amplifyPanelControllerDidCloseWindow(ZBAmplifyPanelController*) {
    releaseLater(m_amplifyPanel);
}

void ZBEffectsController::amplifyPanelControllerDidApply(ZBAmplifyPanelController* panel) {
    auto gain = std::make_shared<vesk::effects::Gain>();
    gain->setGain(panel->gainLinear());
    applyEffectOnSelectedRanges(gain);
}

void ZBEffectsController::normalizePanelControllerDidCloseWindow(ZBNormalizePanelController*) {
    releaseLater(m_normalizePanel);
}

void ZBEffectsController::normalizePanelControllerDidApply(ZBNormalizePanelController* panel) {
    auto normalize = std::make_shared<vesk::processes::Normalize>();
    normalize->setCeiling(panel->linearCeiling());
    m_project->applyProcessOnSelectedRanges(normalize);
}

void ZBEffectsController::sinewaveGeneratorPanelControllerDidCloseWindow(
    ZBSineWaveGeneratorPanelController*) {
    releaseLater(m_sinePanel);
}

void ZBEffectsController::sinewaveGeneratorPanelControllerDidApply(
    ZBSineWaveGeneratorPanelController* panel) {
    auto sine = std::make_shared<vesk::generators::SineGenerator>();
    // Read at Apply, not taken from the panel, so the tone and the frame count below use the same
    // rate even if it changed while the panel was open.
    sine->sampleRate = m_project->workingFormat().sampleRate;
    sine->frequency = panel->frequency();
    sine->amplitude = panel->amplitude();
    applyGenerator(sine, framesForSeconds(panel->duration()), panel->generatorWriteMode(),
                   panel->generatorLocationMode());
}

void ZBEffectsController::silenceGeneratorPanelControllerDidCloseWindow(ZBSilenceGeneratorPanelController*) {
    releaseLater(m_silencePanel);
}

void ZBEffectsController::silenceGeneratorPanelControllerDidApply(ZBSilenceGeneratorPanelController* panel) {
    const vesk::Int64 length = framesForSeconds(panel->silenceDuration());
    // A duration shorter than one frame also lands here: 0.00001 s at 44100 Hz is 0.441 frames,
    // which truncates to 0. The user hears the beep and the document is left alone.
    if (length == 0) {
        m_beep();
        return;
    }
    applyGenerator(std::make_shared<vesk::generators::SilenceGenerator>(), length,
                   panel->generatorWriteMode(), panel->generatorLocationMode());
}

vesk::Int64 ZBEffectsController::framesForSeconds(float seconds) const {
    // The cast drops any fraction of a frame: 0.5 s at 44100 Hz gives 22050, and 0.5 s at 11025 Hz
    // gives 5512, not 5513.
    return vesk::Int64(seconds * m_project->workingFormat().sampleRate);
}

// Around the document, `length` is passed as a total and no position is worked out; in the other
// modes it is the number of frames placed at one position. For a document of 1000 frames, the end
// mode gives position 1000.
void ZBEffectsController::applyGenerator(std::shared_ptr<vesk::AudioGenerator> generator, vesk::Int64 length,
                                         int32_t writeMode, int32_t locationMode) {
    // An unchecked cast: the panels' write mode numbers must match the values of the engine's
    // enum.
    const auto mode = static_cast<vesk::WaveDocument::GeneratorWriteMode>(writeMode);
    if (locationMode == kGeneratorAround) {
        m_project->applyGeneratorAroundDocumentWithTotalLength(std::move(generator), length, mode);
        return;
    }
    // Stays 0, the start of the document, for any location mode not matched below.
    vesk::Int64 position = 0;
    if (locationMode == kGeneratorAtEnd) {
        auto document = m_project->document();
        // Without a document the end is taken as frame 0.
        position = document ? document->lengthInFrames(m_project->activeRevisionID()) : 0;
    } else if (locationMode == kGeneratorAtCursor) {
        position = m_project->cursorPosition();
    }
    m_project->applyGeneratorAtPosition(std::move(generator), position, length, mode);
}
