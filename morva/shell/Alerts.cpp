#include "morva/shell/Alerts.h"

#include "morva/shell/NRErrorReportController.h"
#include "platform/ui/PlainTextMessageBox.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <string_view>
#include <utility>

namespace alerts {

namespace {

using vesk::utils::str::excerpt;
using vesk::utils::str::LineBreaks;

// Enough for any sentence of ours; a value from outside that is longer is cut, so an alert never
// lays out megabytes.
constexpr size_t kMessageCharacters = 240;
constexpr size_t kInformativeCharacters = 1600;
constexpr size_t kListedCharacters = 240;
constexpr size_t kListed = 8;
// Kept while an alert is up; beyond this, waiting alerts are only counted.
constexpr size_t kKeptWaiting = 256;

struct Queue {
    bool showing = false;
    int batches = 0;
    std::vector<Alert> waiting;
    size_t unlisted = 0;
    Runner runner;
};

Queue& queue() {
    static Queue instance;
    return instance;
}

Alert bounded(const Alert& alert) {
    return {excerpt(alert.message, kMessageCharacters),
            excerpt(alert.informativeText, kInformativeCharacters, LineBreaks::Kept)};
}

void runMessageBox(const Alert& alert) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QString::fromStdString(alert.message), QMessageBox::Ok);
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    uip::showTextsPlain(box);
    box.exec();
}

void show(const Alert& alert) {
    vesk::utils::log::alert(alert.message, alert.informativeText);
    if (queue().runner)
        queue().runner(alert);
    else
        runMessageBox(alert);
}

// Shows the alert, then what waited meanwhile, one merged alert at a time.
void showWithWhatWaits(const Alert& first) {
    Queue& q = queue();
    q.showing = true;
    show(bounded(first));
    while (!q.waiting.empty() && q.batches == 0) {
        const std::vector<Alert> waiting = std::exchange(q.waiting, {});
        show(merged(waiting, std::exchange(q.unlisted, 0)));
    }
    q.showing = false;
}

std::string listed(const Alert& alert) {
    const std::string& message = alert.message;
    const bool sentence =
        !message.empty() && std::string_view(".!?:").find(message.back()) != std::string::npos;
    std::string line = message;
    if (!alert.informativeText.empty())
        line += (message.empty() ? "" : sentence ? " " : ": ") + alert.informativeText;
    return "\u2022 " + excerpt(line, kListedCharacters);
}

} // namespace

void present(const std::string& message, const std::string& informativeText) {
    Queue& q = queue();
    Alert alert{message, informativeText};
    if (!q.showing && q.batches == 0) return showWithWhatWaits(alert);
    // Kept bounded, so a flood of one failure waits as one entry.
    alert = bounded(alert);
    if (std::find(q.waiting.begin(), q.waiting.end(), alert) != q.waiting.end()) return;
    if (q.waiting.size() < kKeptWaiting)
        q.waiting.push_back(std::move(alert));
    else
        ++q.unlisted;
}

void presentError(const pxo::Error& error, const std::string& headline) {
    if (!error.causedOutsideProgram()) return NRErrorReportController::displayDialogWithError(error);
    // Through the installed presenter, which is present() in the application.
    if (headline.empty()) return vesk::utils::os::messageBox(error.happened, error.advice);
    vesk::utils::os::messageBox(headline,
                                error.happened + (error.advice.empty() ? "" : "\n\n" + error.advice));
}

Batch::Batch() {
    ++queue().batches;
}

Batch::~Batch() {
    Queue& q = queue();
    if (--q.batches > 0 || q.showing || q.waiting.empty()) return;
    const std::vector<Alert> waiting = std::exchange(q.waiting, {});
    showWithWhatWaits(merged(waiting, std::exchange(q.unlisted, 0)));
}

Alert merged(const std::vector<Alert>& waiting, size_t unlisted) {
    std::vector<Alert> distinct;
    for (const Alert& alert : waiting)
        if (std::find(distinct.begin(), distinct.end(), alert) == distinct.end()) distinct.push_back(alert);
    if (distinct.size() == 1 && unlisted == 0) return distinct.front();
    const size_t total = distinct.size() + unlisted;
    // Appended piece by piece: a literal put before a temporary string makes GCC 12 warn of an
    // overlapping copy that cannot happen, which a release build refuses.
    std::string list;
    for (size_t i = 0; i < distinct.size() && i < kListed; ++i) {
        if (!list.empty()) list += '\n';
        list += listed(distinct[i]);
    }
    if (total > kListed) {
        list += "\n\u2026 and ";
        list += std::to_string(total - kListed);
        list += " more.";
    }
    std::string title = "Morva has ";
    title += std::to_string(total);
    title += " messages for you.";
    return bounded({title, list});
}

void setRunner(Runner runner) {
    queue().runner = std::move(runner);
}

} // namespace alerts
