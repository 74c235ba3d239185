#pragma once
// A synchronous alert sheet: shows an alert as a sheet on a window and returns the button pressed
// (1000, 1001, 1002 for the first three) only once the sheet has ended; the window's other
// events keep running meanwhile. Escape presses the button titled "Cancel", where there is one.
// Tests replace the runner to answer without a person. Main thread.

#include <QString>
#include <QStringList>

#include <functional>

class NRUIWindow;

struct AlertSheetRequest {
    QString message;
    QString informativeText;
    QStringList buttons;
    // The place of the button Return presses: the first unless a question's safe answer is another.
    int defaultButton = 0;
};

enum AlertSheetResponse : int {
    AlertFirstButtonReturn = 1000,
    AlertSecondButtonReturn = 1001,
    AlertThirdButtonReturn = 1002,
    // The sheet ended without a button (its window went away).
    AlertNoButtonReturn = 0,
};

using AlertSheetRunner = std::function<int(NRUIWindow& window, const AlertSheetRequest& request)>;

int runAlertSheet(NRUIWindow& window, const AlertSheetRequest& request);
// An empty runner puts the message-box sheet back.
void setAlertSheetRunner(AlertSheetRunner runner);
