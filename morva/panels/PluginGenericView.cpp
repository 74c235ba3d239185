/*
 * Shows an effect's controls and parameters as rows of widgets and keeps both sides in step. A
 * user's change to a control goes through setValue into the effect; a change made elsewhere comes
 * back through ValueObserver to refreshValues, which rereads the rows. Parameters take a slower
 * path: giveParameter hands the value over, and a later callback on the main queue reports the
 * outcome. m_loadingRow, m_loadStopped and the clock describe the one file load under way. The
 * constructor builds the rows, and handlers then find them by index or by sender.
 */
#include "morva/panels/PluginGenericView.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/PanelForm.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Color.h"
#include "vesk/dsp/AUEffect.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double kWidth = 520;
constexpr double kMargin = 12;
constexpr double kHeaderHeight = 44;
constexpr double kRowHeight = 26;
constexpr double kMessageHeight = 22;
constexpr double kNameWidth = 150;
constexpr double kSliderWidth = 200;
constexpr double kFieldWidth = 80;

// Refreshes the view when a preset or another view changed the effect. The effect calls it on the
// thread that made the change: the main thread, or the effect's own queue once it has given the
// plug-in a file, from where the view follows on the main thread.
class ValueObserver : public vesk::effects::AUParameterObserver,
                      public std::enable_shared_from_this<ValueObserver> {
public:
    explicit ValueObserver(PluginGenericView* view) : m_view(view) {}
    void parameterDidChange(vesk::Int32) override {
        if (!dispatch::isMainThread()) {
            // weak_from_this works only because the constructor of the view makes the observer
            // with make_shared. If the observer is gone when the block runs, nothing happens. The
            // parameter's number need not travel along, since a refresh rereads every row anyway.
            dispatch::mainQueue()->async([observer = weak_from_this()] {
                if (const auto alive = observer.lock())
                    alive->parameterDidChange(vesk::effects::AUEffect::kAnyParameter);
            });
            return;
        }
        if (m_view) m_view->refreshValues();
    }

private:
    // Turns null when the view is destroyed, so a late change finds nothing to refresh.
    QPointer<PluginGenericView> m_view;
};

// The host view behind the rows is dark: its labels are light.
NRUILabel* addLightLabel(QWidget& view, const QRectF& frame, const QString& text, bool alignRight = true) {
    auto* label = addFormLabel(view, frame, text, alignRight);
    label->setFontColor(uip::Color::white(0.85f));
    return label;
}

const QString kChooseTitle = QStringLiteral("Choose…");

QString formatted(float value) {
    return QString::number(static_cast<double>(value), 'g', 6);
}

} // namespace

PluginGenericView::PluginGenericView(std::shared_ptr<vesk::effects::AUEffect> effect, QWidget* parent)
    : QWidget(parent), m_effect(std::move(effect)),
      m_chooseFile([this](const QString& title) -> std::optional<std::string> {
          const QString path = QFileDialog::getOpenFileName(
              window(), title, m_startFolder.isEmpty() ? QDir::homePath() : m_startFolder);
          // A cancelled dialog gives an empty path; chooseFile takes nullopt as "change nothing".
          if (path.isEmpty()) return std::nullopt;
          return path.toStdString();
      }) {
    // Filtered before the height is worked out, so that ports without a row leave no gap.
    std::vector<plugins::PortInfo> shown;
    for (const auto& port : m_effect->controls())
        if (!port.notOnGUI && !port.enablesPlugin) shown.push_back(port);
    const auto parameters = m_effect->parameters();
    // Three controls and one parameter need 12 + 44 + 4 * 26 + 22 + 12 = 194.
    const double height = kMargin + kHeaderHeight +
                          kRowHeight * static_cast<double>(shown.size() + parameters.size()) +
                          kMessageHeight + kMargin;
    m_naturalSize = QSize(static_cast<int>(kWidth), static_cast<int>(height));
    resize(m_naturalSize);

    auto* name = addLightLabel(*this, QRectF(kMargin, height - kMargin - 20, kWidth - 2 * kMargin, 20),
                               QString::fromStdString(m_effect->descriptiveName()), false);
    name->setFontSize(14);
    addLightLabel(*this, QRectF(kMargin, height - kMargin - 38, kWidth - 2 * kMargin, 16),
                  QString::fromStdString(m_effect->m_manufacturer), false);
    m_rows.reserve(shown.size());
    // The bottom edge of the topmost row, as y runs upwards. At a height of 194 the rows start at
    // 112, 86, 60 and 34; the last ends right above the message strip, which takes 12 to 34.
    double y = height - kMargin - kHeaderHeight - kRowHeight;
    for (const auto& port : shown) {
        addRow(port, y);
        y -= kRowHeight;
    }
    m_parameterRows.reserve(parameters.size());
    for (const auto& parameter : parameters) {
        addParameterRow(parameter, y);
        y -= kRowHeight;
    }
    m_messageLabel =
        addLightLabel(*this, QRectF(kMargin, kMargin, kWidth - 2 * kMargin, 18), QString(), false);
    m_messageLabel->setVisible(false);

    // One action serves all the file buttons, and the sender tells the row. An empty m_loadingRow
    // equals no index, so without a load a click always leads to the file dialog.
    respondTo("chooseFile:", [this](QObject* sender) {
        for (size_t index = 0; index < m_parameterRows.size(); ++index)
            if (sender == m_parameterRows[index].choose) {
                if (m_loadingRow == index)
                    stopLoading();
                else
                    chooseFile(index);
            }
    });
    m_loadingClock.setInterval(1000);
    connect(&m_loadingClock, &QTimer::timeout, this, [this] { showLoadingTime(); });
    respondTo("controlDidChange:", [this](QObject* sender) {
        // The sender is the checkbox or slider itself, but for a pop-up it is the chosen menu
        // item. A checkbox sends one of the control's bounds rather than a fixed 0 or 1.
        Row* row = rowOf(sender);
        if (!row) return;
        if (row->checkbox)
            setValue(*row, row->checkbox->isOn() ? row->scale.maximum() : row->scale.minimum());
        if (row->slider) setValue(*row, row->scale.valueAtTravel(row->slider->floatValue()));
        if (row->popup) {
            const auto items = row->popup->menu()->actions();
            // Menu items were added in the order of scalePoints, so the item's position is also
            // the index of its value.
            const auto index = items.indexOf(qobject_cast<QAction*>(sender));
            if (index < 0) return;
            row->popup->setSelectedItemIndex(index);
            setValue(*row, row->port.scalePoints[static_cast<size_t>(index)].first);
        }
    });
    // Labels and rows pass the wheel on too, so it scrolls wherever the pointer is.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // Registered once the rows exist, because a reported change walks through them. giveParameter
    // also uses m_observer to learn whether the view is still there.
    m_observer = std::make_shared<ValueObserver>(this);
    m_effect->addParameterObserver(m_observer);
    refreshValues();
}

PluginGenericView::~PluginGenericView() = default;

void PluginGenericView::addRow(const plugins::PortInfo& port, double y) {
    Row row{port, PluginControlScale(port)};
    addLightLabel(*this, QRectF(kMargin, y + 4, kNameWidth, 18), QString::fromStdString(port.name));
    const double x = kMargin + kNameWidth + 10;
    const QRectF control(x, y + 2, kSliderWidth, 22);
    // The order matters: a toggled port gets a checkbox even if it is an enumeration too. An
    // enumeration without scale points falls through to the slider, as a pop-up would have nothing
    // to offer.
    if (port.toggled) {
        row.checkbox = uip::View::create<NRUICheckbox>(control, this);
        row.checkbox->setTitle(QString());
    } else if (port.enumeration && !port.scalePoints.empty()) {
        QStringList labels;
        for (const auto& point : port.scalePoints)
            labels << QString::fromStdString(point.second);
        row.popup = addFormPopupButton(*this, control, labels, this, "controlDidChange:");
    } else {
        row.slider = uip::View::create<NRUISlider>(control, this);
        row.slider->setAnimates(false);
        row.slider->setContinuous(true);
        row.field = addFormTextField(*this, QRectF(x + kSliderWidth + 8, y + 1, kFieldWidth, 24));
        addLightLabel(*this, QRectF(x + kSliderWidth + kFieldWidth + 14, y + 4, 50, 18),
                      QString::fromStdString(port.units), false);
    }
    // The pop-up is missing here because addFormPopupButton has already given its items the
    // action.
    for (NRUIView* view : {static_cast<NRUIView*>(row.checkbox), static_cast<NRUIView*>(row.slider)}) {
        if (!view) continue;
        view->setTarget(this);
        view->setAction("controlDidChange:");
    }
    // ClickFocus keeps Tab and the wheel from giving these controls the focus. eventFilter relies
    // on that: focus means that the user clicked the control. The text field is left out and keeps
    // its own policy.
    for (QWidget* control : {static_cast<QWidget*>(row.checkbox), static_cast<QWidget*>(row.popup),
                             static_cast<QWidget*>(row.slider)})
        if (control) control->setFocusPolicy(Qt::ClickFocus);
    // An output port is only displayed: its controls are locked, but refreshValues still updates
    // them.
    if (!port.isInput) {
        if (row.checkbox) row.checkbox->setEnabled(false);
        if (row.popup) row.popup->setEnabled(false);
        if (row.slider) row.slider->setEnabled(false);
        if (row.field) row.field->setReadOnly(true);
    } else if (row.field) {
        // The position this row is about to get, so it must be read before the push_back below.
        // The handler keeps the index because `row` is a local that is copied into the vector.
        const size_t index = m_rows.size();
        connect(row.field, &QLineEdit::editingFinished, this, [this, index] { takeTypedValue(index); });
    }
    m_rows.push_back(row);
}

bool PluginGenericView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return QWidget::eventFilter(watched, event);
    const auto* control = qobject_cast<QWidget*>(watched);
    // False lets the focused control handle the wheel itself and change its value.
    if (!control || control->hasFocus()) return false;
    // Not clicked: the wheel scrolls the rows, where they scroll, and changes nothing.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget())
        if (auto* scroller = qobject_cast<QAbstractScrollArea*>(above)) {
            // Only the nearest scroll area gets the event. If there is none, the wheel is still
            // swallowed, so that the control under the pointer keeps its value.
            QCoreApplication::sendEvent(scroller->verticalScrollBar(), event);
            break;
        }
    return true;
}

void PluginGenericView::addParameterRow(const plugins::ParameterInfo& parameter, double y) {
    ParameterRow row{parameter};
    addLightLabel(*this, QRectF(kMargin, y + 4, kNameWidth, 18), QString::fromStdString(parameter.label));
    const double x = kMargin + kNameWidth + 10;
    const size_t index = m_parameterRows.size();
    // A path is never typed: its field is read-only and a writable one gets a button instead.
    // Other parameters can be edited only when they are writable numbers; the rest just show their
    // value.
    if (parameter.isPath) {
        row.field = addFormTextField(*this, QRectF(x, y + 1, kSliderWidth, 24));
        row.field->setReadOnly(true);
        if (parameter.writable)
            row.choose = addFormButton(*this, QRectF(x + kSliderWidth + 8, y, kFieldWidth, 26), kChooseTitle,
                                       this, "chooseFile:");
    } else {
        row.field = addFormTextField(*this, QRectF(x, y + 1, kFieldWidth, 24));
        row.field->setReadOnly(!parameter.writable || !parameter.isNumber);
        if (parameter.writable && parameter.isNumber)
            connect(row.field, &QLineEdit::editingFinished, this,
                    [this, index] { takeTypedParameter(index); });
    }
    m_parameterRows.push_back(row);
}

void PluginGenericView::chooseFile(size_t index) {
    if (index >= m_parameterRows.size() || !m_parameterRows[index].choose) return;
    const plugins::ParameterInfo parameter = m_parameterRows[index].parameter;
    const auto path = m_chooseFile(QString::fromStdString("Choose a file for \"" + parameter.label + "\""));
    // Cancelling leaves the state of the load and the message untouched.
    if (!path) return;
    // A long impulse response may take the plug-in a minute: the time shows it is still at work.
    m_loadingRow = index;
    m_loadingName = QFileInfo(QString::fromStdString(*path)).fileName();
    m_loadingSince.start();
    // Clears a Stop left from before, so that it is not reported as the outcome of this load.
    m_loadStopped = false;
    m_loadingClock.start();
    // The clock first fires after a second, so the message is put up at once. The loading state
    // must be complete before giveParameter, whose last step turns this row's button into Stop.
    showLoadingTime();
    giveParameter(parameter, *path);
}

void PluginGenericView::stopLoading() {
    if (!m_loadingRow) return;
    // Only notes the wish and passes it to the effect. The row counts as loading until the
    // callback in giveParameter arrives, which then words its message by this flag.
    m_loadStopped = true;
    m_effect->stopTakingParameters();
}

void PluginGenericView::showLoadingTime() {
    // Whole seconds, rounded down: 2700 ms shows as 2 s, and during the first second no time is
    // shown.
    const qint64 seconds = m_loadingSince.elapsed() / 1000;
    showMessage(QStringLiteral("Loading \u201C%1\u201D\u2026").arg(m_loadingName) +
                (seconds > 0 ? QStringLiteral(" %1 s").arg(seconds) : QString()));
}

void PluginGenericView::giveParameter(const plugins::ParameterInfo& parameter,
                                      plugins::ParameterValue value) {
    // The plug-in may take long (a file to load): the row shows the value once the plug-in holds it.
    m_effect->setParameterLater(
        parameter.uri, std::move(value), [this, view = std::weak_ptr(m_observer), parameter](bool taken) {
            // Widgets may be touched only on the main thread, so the outcome is handled there. The
            // captured `this` must not be used before the expired() test.
            dispatch::mainQueue()->async([this, view, parameter, taken] {
                if (view.expired()) return; // the view has closed
                // Reads and clears the flag in one step. `taken` is tested before it below, so a
                // file that went in despite the Stop counts as loaded.
                const bool stopped = std::exchange(m_loadStopped, false);
                // A number's outcome must not end the display of a file load.
                if (parameter.isPath) {
                    m_loadingRow.reset();
                    m_loadingClock.stop();
                }
                if (taken)
                    showMessage(QString());
                else if (stopped)
                    showMessage(QStringLiteral("Loading stopped: the effect keeps what it had."));
                else if (parameter.isPath)
                    showMessage(QString::fromStdString("The effect did not take the file for \"" +
                                                       parameter.label + "\"."));
                showParameterValues();
            });
        });
    // Runs before the outcome is known, to bring the buttons up to date; the callback calls it
    // again for the final values.
    showParameterValues();
}

void PluginGenericView::takeTypedParameter(size_t index) {
    if (index >= m_parameterRows.size()) return;
    const ParameterRow& row = m_parameterRows[index];
    bool isNumber = false;
    const double typed = row.field->text().trimmed().toDouble(&isNumber);
    // A missing bound becomes infinity, so the comparison below lets that side pass. With a
    // minimum of 0 and no maximum, 1e9 is taken and -1 refused.
    const double minimum = row.parameter.minimum.value_or(-std::numeric_limits<double>::infinity());
    const double maximum = row.parameter.maximum.value_or(std::numeric_limits<double>::infinity());
    if (!isNumber || !std::isfinite(typed) || typed < minimum || typed > maximum) {
        if (row.parameter.minimum && row.parameter.maximum)
            showMessage(QString::asprintf("Enter a value from %g to %g.", minimum, maximum));
        else
            showMessage(QStringLiteral("Enter a number."));
        showParameterValues();
        return;
    }
    giveParameter(row.parameter, typed);
}

void PluginGenericView::showParameterValues() {
    for (ParameterRow& row : m_parameterRows) {
        if (row.choose) {
            // One file at a time; the row shows a file once the plug-in has it, and meanwhile
            // its button stops the load.
            const bool loading = m_loadingRow && &row == &m_parameterRows[*m_loadingRow];
            row.choose->setTitle(loading ? QStringLiteral("Stop") : kChooseTitle);
            row.choose->setEnabled(loading || !m_effect->takingParameters());
            // Skips the text as well: while a value is being taken, a row with a button keeps what
            // it showed before.
            if (loading || !row.choose->isEnabled()) continue;
        }
        if (row.field->hasFocus() && row.field->isModified()) continue; // being typed into
        const auto value = m_effect->parameterValue(row.parameter.uri);
        // A value held by the effect goes before the declared default; with neither, the field is
        // empty.
        if (!value && row.parameter.defaultValue) {
            row.field->setText(QString::number(*row.parameter.defaultValue, 'g', 6));
        } else if (!value) {
            row.field->setText(QString());
        } else if (const auto* path = std::get_if<std::string>(&*value)) {
            row.field->setText(QString::fromStdString(*path));
        } else {
            row.field->setText(QString::number(std::get<double>(*value), 'g', 6));
        }
    }
}

// Finds the row a sender belongs to, or nullptr. The control must not be null, as it would match
// the unused checkbox or slider pointer of some row. For a sender that is no QAction the cast
// gives null, which no menu contains.
PluginGenericView::Row* PluginGenericView::rowOf(QObject* control) {
    for (Row& row : m_rows) {
        if (control == row.checkbox || control == row.slider) return &row;
        if (row.popup && row.popup->menu()->actions().contains(qobject_cast<QAction*>(control))) return &row;
    }
    return nullptr;
}

void PluginGenericView::setValue(Row& row, float value) {
    // A refused value leaves the message as it is; an accepted one clears an earlier complaint.
    if (!m_effect->setControlValue(static_cast<vesk::Int32>(row.port.index), value)) return;
    showMessage(QString());
}

void PluginGenericView::refreshValues() {
    for (Row& row : m_rows)
        showValue(row, m_effect->controlValue(static_cast<vesk::Int32>(row.port.index)));
    showParameterValues();
}

void PluginGenericView::showValue(Row& row, float value) {
    if (row.checkbox) row.checkbox->setOn(value > 0);
    if (row.popup) {
        const auto& points = row.port.scalePoints;
        // The effect's value may lie between the points: with 0, 1 and 2, a value of 1.4 selects
        // 1. A tie such as 1.5 goes to the earlier point. There is at least one point, since
        // addRow makes no pop-up without.
        const auto nearest =
            std::min_element(points.begin(), points.end(), [value](const auto& a, const auto& b) {
                return std::abs(a.first - value) < std::abs(b.first - value);
            });
        row.popup->setSelectedItemIndex(nearest - points.begin());
    }
    // A slider in the middle of a continuous update is not moved by values coming back from the
    // effect.
    if (row.slider && !row.slider->isContinuouslyUpdating())
        row.slider->setFloatValue(static_cast<float>(row.scale.travelOfValue(value)));
    // A field being typed into keeps its text; one that only has the keyboard follows the effect.
    if (row.field && !(row.field->hasFocus() && row.field->isModified()))
        row.field->setText(formatted(value));
}

void PluginGenericView::takeTypedValue(size_t index) {
    if (index >= m_rows.size()) return;
    Row& row = m_rows[index];
    bool isNumber = false;
    const double typed = row.field->text().trimmed().toDouble(&isNumber);
    if (!isNumber || !row.scale.accepts(typed)) {
        showMessage(QString::asprintf("Enter a value from %g to %g.",
                                      static_cast<double>(row.scale.minimum()),
                                      static_cast<double>(row.scale.maximum())));
        // Set directly, because showValue would spare a field that has the focus and was modified.
        // setText also resets the modified flag, so the field follows the effect again.
        row.field->setText(formatted(m_effect->controlValue(static_cast<vesk::Int32>(row.port.index))));
        return;
    }
    setValue(row, static_cast<float>(typed));
    // Brings the slider to the typed value. It is read back from the effect, so the slider stays
    // right even if setValue was refused.
    showValue(row, m_effect->controlValue(static_cast<vesk::Int32>(row.port.index)));
}

void PluginGenericView::showMessage(const QString& message) {
    m_message = message;
    m_messageLabel->setTitle(message);
    // Hiding is what clears the line: callers pass a null QString, for which the label keeps its
    // old text.
    m_messageLabel->setVisible(!message.isEmpty());
}
