/*
 * Keeps a dB text field, a slider and a percentage label in step. Typing is parsed, limited and
 * turned into a slider position; dragging goes the other way and writes the field. Both paths end
 * in showLevel(), which asks the subclass for the linear level and then tells it of the change.
 * Loading a default goes through the typing path, and saving reads the field's text.
 */
#include "morva/panels/DecibelLevelPanel.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/EnteredNumber.h"
#include "morva/panels/PanelForm.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 150;

QString formatDb(float db) {
    return QString::asprintf("%.1f", double(db));
}

} // namespace

DecibelLevelPanel::DecibelLevelPanel(QString title, foundation::UserDefaults& defaults, std::string key,
                                     Range sliderRange)
    : PanelController(std::move(title), QSize(kWidth, kHeight)), m_defaults(defaults), m_key(std::move(key)),
      m_sliderRange(sliderRange) {
    respondTo("levelSliderDidChange:", [this](QObject*) { sliderDidChange(); });
}

DecibelLevelPanel::~DecibelLevelPanel() = default;

void DecibelLevelPanel::loadContent(QWidget& content) {
    m_slider = uip::View::create<NRUISlider>(QRectF(16, kHeight - 44, kWidth - 32, 24), &content);
    m_slider->setAnimates(false);
    const Range range = m_sliderRange;
    // Turns a position from 0 to 1 into dB: with a range of -20 to 20, position 0.75 gives -20 +
    // 0.75 * 40 = 10.
    m_slider->setValueTransformer(
        [range](float position) { return range.lowestDb + position * (range.highestDb - range.lowestDb); });
    m_slider->setTarget(this);
    m_slider->setAction("levelSliderDidChange:");

    m_dbTextField = addFormTextField(content, QRectF(16, kHeight - 80, 90, 24));
    addFormLabel(content, QRectF(110, kHeight - 77, 30, 18), QStringLiteral("dB"), false);
    m_percLabel = addFormLabel(content, QRectF(150, kHeight - 77, 90, 18), QString());
    addFormLabel(content, QRectF(244, kHeight - 77, 20, 18), QStringLiteral("%"), false);
    QObject::connect(m_dbTextField, &NRUITextField::textEdited, this, [this] { controlTextDidChange(); });

    m_applyButton = addOkAndCancelButtons(content, this, QStringLiteral("Apply"));
    // Created after the Apply button, because the message line is handed that button.
    m_messageLine = std::make_unique<PanelMessageLine>(
        *addFormLabel(content, QRectF(16, 48, kWidth - 32, 18), QString(), false), m_applyButton);
}

void DecibelLevelPanel::windowDidLoad() {
    loadDefaults();
}

void DecibelLevelPanel::loadDefaults() {
    contentView();
    m_dbTextField->setText(formatDb(m_defaults.floatForKey(m_key)));
    controlTextDidChange();
}

void DecibelLevelPanel::saveDefaults() {
    // Stores what the field shows, not the slider's finer value; text that does not parse is
    // stored as 0.
    m_defaults.setFloatForKey(float(enteredNumber(m_dbTextField->text()).value_or(0.0)), m_key);
}

void DecibelLevelPanel::controlTextDidChange() {
    const QString text = m_dbTextField->text();
    // An unfinished number leaves slider, label and message as they were until more is typed.
    if (text == QLatin1String("-") || text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(',')))
        return;
    const std::optional<double> typed = enteredNumber(text);
    if (!typed) {
        m_messageLine->show(QStringLiteral("Enter a level in dB."));
        return;
    }
    m_messageLine->show(QString());
    float db = float(*typed);
    // The field is rewritten only beyond the limit, so text within it stays exactly as typed; 55
    // becomes "40.0".
    if (db > kTypingLimitDb || db < -kTypingLimitDb) {
        db = std::clamp(db, -kTypingLimitDb, kTypingLimitDb);
        m_dbTextField->setText(formatDb(db));
    }
    // The inverse of the slider's transformer: with a range of -20 to 20, 5 dB gives 25 / 40 =
    // 0.625. The clamp holds the slider at its end when the typed level lies outside the slider's
    // range.
    m_slider->setFloatValue(std::clamp(
        (db - m_sliderRange.lowestDb) / (m_sliderRange.highestDb - m_sliderRange.lowestDb), 0.0f, 1.0f));
    showLevel();
}

void DecibelLevelPanel::sliderDidChange() {
    m_dbTextField->setText(formatDb(m_slider->transformedValue()));
    m_messageLine->show(QString());
    showLevel();
}

void DecibelLevelPanel::showLevel() {
    m_percLabel->setTitle(QString::asprintf("%.2f", double(linearLevel()) * 100.0));
    levelDidChange();
}

float DecibelLevelPanel::clampedFieldDb(Range range) const {
    // Before loadContent() has made the field, the level reads as 0 dB and is still clamped to the
    // range.
    const double typed = m_dbTextField ? enteredNumber(m_dbTextField->text()).value_or(0.0) : 0.0;
    return std::clamp(float(typed), range.lowestDb, range.highestDb);
}

bool DecibelLevelPanel::canApply() const {
    return m_messageLine && !m_messageLine->isShowing();
}
