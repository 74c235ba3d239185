/*
 * Sets up the shared time panel with two fields, each with its own defaults keys for value and
 * format. Their order matters: the accessors read Begin as field 0 and End as field 1.
 */
#include "morva/panels/ZBCustomRangeWindowController.h"

#include "morva/panels/MorvaDefaultsKeys.h"

ZBCustomRangeWindowController::ZBCustomRangeWindowController(foundation::UserDefaults& defaults)
    : TimePositionPanel(QStringLiteral("Custom Range"),
                        {{QStringLiteral("Begin:"),
                          {MorvaDefaultsKeys::kRangeBeginSeconds, MorvaDefaultsKeys::kRangeBeginFormatIndex}},
                         {QStringLiteral("End:"),
                          {MorvaDefaultsKeys::kRangeEndSeconds, MorvaDefaultsKeys::kRangeEndFormatIndex}}},
                        false, defaults) {}
