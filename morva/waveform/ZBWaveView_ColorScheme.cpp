// The waveform view's two colour schemes.
#include "duvaver2/NRUIKit/NRUIColorScheme.h"
#include "morva/waveform/ZBWaveScalaLabels.h"
#include "morva/waveform/ZBWaveView.h"
#include "platform/ui/Transaction.h"

namespace {

uip::Color hex(const char* digits, float alpha = 1.0f) {
    return NRUIColorWithHex(digits).withAlphaComponent(alpha);
}

} // namespace

// Only fills in the members and measures the labels. Nothing is redrawn until switchColorScheme or
// another caller asks for it. Whatever does not resolve to the high contrast scheme gets the
// default one.
void ZBWaveView::configureColorScheme(const QString& name) {
    if (NRUIColorSchemeNamed(name) == NRUIColorScheme::HighContrast) {
        configureColorSchemeHighContrast();
    } else {
        configureColorSchemeDefault();
    }
}

// Sets the same members as configureColorSchemeHighContrast. A colour added to one must be added
// to the other, or it keeps the previous scheme's value after a switch.
void ZBWaveView::configureColorSchemeDefault() {
    m_strokeWaveForm = true;
    m_backgroundColor = hex("ffffff");
    m_scalaBackgroundColor = hex("f7f7f7");
    m_selectionBackgroundColor = hex("b3d0e0", 0.5f);
    m_selectionBackgroundColorMuted = hex("cccccc", 0.5f);
    m_waveFormStrokeColor = hex("4D7EA1");
    m_waveFormStrokeColorMuted = hex("cccccc");
    m_waveFormFillColorNormal = hex("aee1ff");
    m_waveFormFillColorSelected = hex("78BFED");
    m_waveFormFillColorMuted = hex("dddddd");
    m_seperatorStrokeColor = uip::Color::hsb(0.992f, 0.637f, 0.794f);
    m_waveFormStrokeColorSelected = hex("4D7EA1");
    m_gridStrokeColor = hex("dbdbdb");
    m_scalaBlueColor = hex("22a9e3");
    m_scalaGrayColor = hex("808080");
    m_timestampFontColor = hex("808080");
    // Derived colours take the value their source has at this moment, so they have to come after
    // it.
    m_bannerTextColor = m_scalaGrayColor;
    m_ornamentStrokeColor = m_waveFormStrokeColor;
    m_ornamentStrokeColorMuted = m_waveFormStrokeColorMuted;
    m_markerNormalStrokeColor = hex("80abd3");
    m_markerActiveStrokeColor = hex("4e84b7");
    m_markerNormalFillColor = hex("80abd3");
    m_markerActiveFillColor = hex("4e84b7");
    m_markerCaptionFontColor = hex("ffffff");
    m_cursorColor = uip::Color::hsb(0.58f, 0.41f, 0.45f);
    // Comes last because the caption attributes take in m_markerCaptionFontColor, which must
    // already be this scheme's.
    setSchemeFonts(9);
}

void ZBWaveView::configureColorSchemeHighContrast() {
    m_strokeWaveForm = false;
    m_backgroundColor = hex("070d16");
    m_scalaBackgroundColor = hex("373737");
    m_selectionBackgroundColor = hex("133f45", 0.65f);
    m_selectionBackgroundColorMuted = hex("cccccc", 0.5f);
    m_waveFormStrokeColor = hex("4BD898");
    m_waveFormStrokeColorMuted = hex("cccccc");
    m_waveFormFillColorNormal = hex("2eed7f");
    m_waveFormFillColorSelected = hex("fbfde9");
    m_waveFormFillColorMuted = hex("dddddd");
    m_seperatorStrokeColor = hex("505050");
    m_waveFormStrokeColorSelected = hex("fbfde9");
    m_gridStrokeColor = hex("06412b");
    m_scalaBlueColor = hex("22a9e3");
    m_scalaGrayColor = hex("C9C9C9");
    m_timestampFontColor = hex("C9C9C9");
    m_bannerTextColor = m_scalaGrayColor;
    // The ornaments are cut out of the bars in the background colour.
    m_ornamentStrokeColor = m_backgroundColor;
    m_ornamentStrokeColorMuted = m_backgroundColor;
    // Markers share the wave's colours here: normal ones the plain stroke, active ones the
    // selected stroke. Both are assigned further up and must stay above these lines.
    m_markerNormalStrokeColor = m_waveFormStrokeColor;
    m_markerActiveStrokeColor = m_waveFormStrokeColorSelected;
    m_markerNormalFillColor = m_waveFormStrokeColor;
    m_markerActiveFillColor = m_waveFormStrokeColorSelected;
    m_markerCaptionFontColor = hex("373737");
    m_cursorColor = hex("f85718", 0.75f);
    setSchemeFonts(11);
}

// Sets the fonts and then measures the texts drawn with them, so the layout can use stored sizes.
// Only the caption size differs between the schemes, 9 or 11. A font changed elsewhere would leave
// these sizes stale.
void ZBWaveView::setSchemeFonts(double captionSize) {
    m_scalaBlueFont = uip::Font::named(QStringLiteral("Helvetica Neue Bold"), 12);
    m_scalaGrayFont = uip::Font::named(QStringLiteral("Helvetica Neue Light"), 9);
    m_timestampFont = uip::Font::named(QStringLiteral("Lucida Grande"), 9);
    m_bannerFont = uip::Font::named(QStringLiteral("Helvetica Neue Light"), 18);
    m_captionAttributes = {uip::Font::named(QStringLiteral("Lucida Grande"), captionSize),
                           m_markerCaptionFontColor};
    // Strings of nines stand in for real times, so one size serves for each stamp format, without
    // and with hours.
    m_timestampShortSize = ZBWaveTextSize(QStringLiteral("99:99.999"), m_timestampFont);
    m_timestampLongSize = ZBWaveTextSize(QStringLiteral("99:99:99.999"), m_timestampFont);
    // Cleared first, or every switch of scheme would append another set. The sizes follow the
    // order of m_dbPoints, which has to be filled before this runs.
    m_levelLabelSizes.clear();
    for (const float decibel : m_dbPoints)
        m_levelLabelSizes.push_back(ZBWaveTextSize(ZBWaveLevelLabel(decibel), m_scalaGrayFont));
}

// The members are set first, because the two layers below are given their colours from them.
void ZBWaveView::switchColorScheme(const QString& name) {
    configureColorScheme(name);
    {
        // The new colours show at once, as the redrawn content does.
        uip::ScopedTransaction transaction;
        uip::Transaction::setDisableActions(true);
        m_backgroundLayer->setBackgroundColor(m_backgroundColor);
        m_cursorLayer->setBackgroundColor(m_cursorColor);
    }
    m_scalaLayer->setNeedsDisplay();
    // The stamps depend on the scheme's font colour, so they are flagged as outdated before
    // markDirty asks for the refresh.
    m_timestampsDirty = true;
    markDirty();
}
