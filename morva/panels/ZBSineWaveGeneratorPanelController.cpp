/*
 * Adds a frequency and an amplitude row to the shared generator panel and hands the result to the
 * delegate. The rows are built first, then filled from the defaults; on OK, canApply must pass
 * before the fields are stored and the delegate reads them through the getters. The amplitude
 * stays in dB in the field and in the defaults, and becomes a linear factor only in amplitude().
 */
#include "morva/panels/ZBSineWaveGeneratorPanelController.h"

#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/EnteredNumber.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "vesk/foundation/Utils.h"

namespace {

constexpr double kLowestFrequency = 1.0;
constexpr double kLowestAmplitudeDb = -120.0;

} // namespace

// The rate is stored after the base constructor has run, so the rows that need it are built later,
// in loadParameterFields.
ZBSineWaveGeneratorPanelController::ZBSineWaveGeneratorPanelController(foundation::UserDefaults& defaults,
                                                                       double workingSampleRate)
    : GeneratorPanel(
          QStringLiteral("Generate Sine Wave"), 2, defaults,
          {MorvaDefaultsKeys::kSineGeneratorDuration, MorvaDefaultsKeys::kSineGeneratorWriteMode,
           MorvaDefaultsKeys::kSineGeneratorLocationMode},
          {"Warning: ZBSineWaveGeneratorPanelController::generatorWriteMode - writeModePopUp has an "
           "invalid index selected!",
           "Warning: ZBSineGeneratorPanelController::generatorLocationMode - locationModePopUp has an "
           "invalid index selected!"}),
      m_workingSampleRate(workingSampleRate) {
    respondTo("ok:", [this](QObject*) { apply(); });
}

void ZBSineWaveGeneratorPanelController::loadParameterFields(QWidget& content) {
    // The top of the range is half the working rate: 22050 Hz for a document at 44100.
    // parameterMessage applies the same limits to typed text.
    const ParameterField frequencyRow =
        addParameterField(content, 1, QStringLiteral("Frequency:"), QStringLiteral("Hz"),
                          {kLowestFrequency, m_workingSampleRate / 2.0, 10.0});
    m_frequencyTextField = frequencyRow.textField;
    m_frequencyStepper = frequencyRow.stepper;
    const ParameterField amplitudeRow = addParameterField(
        content, 2, QStringLiteral("Amplitude:"), QStringLiteral("dB"), {kLowestAmplitudeDb, 0.0, 1.0});
    m_amplitudeTextField = amplitudeRow.textField;
    m_amplitudeStepper = amplitudeRow.stepper;
}

void ZBSineWaveGeneratorPanelController::loadParameterDefaults() {
    using namespace MorvaDefaultsKeys;
    // QString::number keeps six significant digits, which hides float rounding: a stored 440.1f
    // shows as 440.1, not 440.100006.
    m_frequencyTextField->setText(QString::number(double(m_defaults.floatForKey(kSineGeneratorFrequency))));
    m_amplitudeTextField->setText(QString::number(double(m_defaults.floatForKey(kSineGeneratorAmplitude))));
}

void ZBSineWaveGeneratorPanelController::saveParameterDefaults() {
    using namespace MorvaDefaultsKeys;
    m_defaults.setFloatForKey(frequency(), kSineGeneratorFrequency);
    // Stores the dB figure and not amplitude(), because loadParameterDefaults puts the number
    // straight back into the field. A linear 1 stored for 0 dB would come back as 1 dB, above the
    // range.
    m_defaults.setFloatForKey(fieldFloat(m_amplitudeTextField), kSineGeneratorAmplitude);
}

// Returns the first problem found, frequency before amplitude, or an empty string when both
// entries are in range. The limits themselves are accepted. Text that gives no number is caught
// before the optional is read.
QString ZBSineWaveGeneratorPanelController::parameterMessage() const {
    const double highestFrequency = m_workingSampleRate / 2.0;
    const std::optional<double> typedFrequency = enteredNumber(m_frequencyTextField->text());
    if (!typedFrequency || *typedFrequency < kLowestFrequency || *typedFrequency > highestFrequency)
        return QString::asprintf("Enter a frequency from 1 to %g Hz.", highestFrequency);
    const std::optional<double> typedAmplitude = enteredNumber(m_amplitudeTextField->text());
    if (!typedAmplitude || *typedAmplitude < kLowestAmplitudeDb || *typedAmplitude > 0.0)
        return QStringLiteral("Enter an amplitude from -120 to 0 dB.");
    return QString();
}

float ZBSineWaveGeneratorPanelController::frequency() const {
    return fieldFloat(m_frequencyTextField);
}

// The generator multiplies by this factor, so 0 dB gives 1 and lower settings give less.
float ZBSineWaveGeneratorPanelController::amplitude() const {
    return vesk::utils::math::decibelToLinear(fieldFloat(m_amplitudeTextField));
}

void ZBSineWaveGeneratorPanelController::windowDidShow() {
    if (auto delegate = m_delegate.lock()) delegate->sinewaveGeneratorPanelControllerDidShowWindow(nullptr);
}

void ZBSineWaveGeneratorPanelController::windowWillClose() {
    if (auto delegate = m_delegate.lock()) delegate->sinewaveGeneratorPanelControllerDidCloseWindow(nullptr);
}

// Stores the fields, then lets the delegate read them from the open panel. close() is last because
// the owner may drop the panel in its close callback.
void ZBSineWaveGeneratorPanelController::apply() {
    if (!canApply()) return;
    saveDefaults();
    if (auto delegate = m_delegate.lock()) delegate->sinewaveGeneratorPanelControllerDidApply(this);
    close();
}

void ZBSineWaveGeneratorPanelController::cancelOperation() {
    if (auto delegate = m_delegate.lock()) delegate->sinewaveGeneratorPanelControllerDidCancel(this);
    close();
}
