#include "morva/panels/ZBSettingsWindowController.h"

#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/RegisteredDefaults.h"

ZBSettingsWindowController::ZBSettingsWindowController(foundation::UserDefaults& defaults)
    : m_defaults(defaults) {}

void ZBSettingsWindowController::registerDefaults() {
    m_defaults.registerDefaults(morvaRegisteredDefaults());
}

vesk::AudioFormat ZBSettingsWindowController::defaultAudioFormat() const {
    using namespace MorvaDefaultsKeys;
    return vesk::AudioFormat{
        m_defaults.floatForKey(kDocumentSampleRate),
        static_cast<vesk::Int32>(m_defaults.integerForKey(kDocumentChannelCount)),
        static_cast<vesk::Int32>(m_defaults.integerForKey(kDocumentBitDepth) / 8),
    };
}
