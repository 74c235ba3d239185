#include "morva/panels/ZBCustomLocationPanelController.h"

#include "morva/panels/MorvaDefaultsKeys.h"

ZBCustomLocationPanelController::ZBCustomLocationPanelController(foundation::UserDefaults& defaults)
    : TimePositionPanel(QStringLiteral("Go to Location"),
                        {{QStringLiteral("Location:"),
                          {MorvaDefaultsKeys::kLocationSeconds, MorvaDefaultsKeys::kLocationFormatIndex}}},
                        true, defaults) {}
