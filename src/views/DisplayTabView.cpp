// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/DisplayTabView.h"

#include "core/AppState.h"
#include "platform/log/Logger.h"
#include "services/NotificationService.h"
#include "services/VirtualDisplayService.h"
#include "views/Card.h"
#include "views/CompactToggleStyle.h"
#include "views/Divider.h"
#include "views/HeaderCard.h"
#include "views/OptionRow.h"
#include "views/PanelButton.h"
#include "views/SectionCaption.h"
#include "views/TextLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace stayvane {
namespace {

// Builds the tab once, as a status card above two sections of which one is shown at a time, and
// then keeps it in step with the app state. The controls write a changed copy of the display
// configuration back to the app state, or ask the virtual display service to create or remove a
// display. refresh reads both again and rewrites the texts, pickers, switch and visibility from
// them. The name of the chosen preset is held in this view; it changes when a preset is picked and
// when the tab is shown.
constexpr int resolutionPickerWidth = 170;
constexpr int refreshRatePickerWidth = 100;

// A rate as a whole number of hertz, truncated: "60 Hz".
QString rateText(double rate)
{
    const double whole = std::trunc(rate);
    // Only finite values below 1e18 go through qint64, because converting a NaN, an infinity or a
    // number too large for the type is undefined; those are formatted as floating point instead.
    // 59.94 becomes "59 Hz".
    const QString number = std::isfinite(whole) && std::fabs(whole) < 1e18
                               ? QString::number(static_cast<qint64>(whole))
                               : QString::number(whole, 'f', 0);
    return number + QStringLiteral(" Hz");
}

QString sizeText(qint64 width, qint64 height)
{
    return QString::number(width) + QLatin1Char('x') + QString::number(height);
}

// Null when no preset has this name. The result points into the list from
// DisplayConfig::presets(), so it relies on that list living on after the call.
const DisplayPreset* findPreset(const QString& name)
{
    for (const DisplayPreset& preset : DisplayConfig::presets()) {
        if (name == QLatin1String(preset.name))
            return &preset;
    }
    return nullptr;
}

QComboBox* picker(int width, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setFont(Theme::font(12));
    box->setFixedWidth(width);
    // Tab reaches the box, while a mouse click does not move the keyboard focus to it.
    box->setFocusPolicy(Qt::TabFocus);
    return box;
}

// The look shared by the create and remove buttons, which differ only in tint.
PanelButton::Look wideButton(NamedColor tint)
{
    PanelButton::Look look;
    look.kind = PanelButton::Kind::prominent;
    look.tint = tint;
    look.fontSize = 13;
    look.weight = QFont::Medium;
    look.padding = QMargins(12, 8, 12, 8);
    look.fillsWidth = true;
    return look;
}

} // namespace

DisplayTabView::DisplayTabView(AppState& appState, QWidget* parent) : AppStateView(appState, parent)
{
    setObjectName(QStringLiteral("displayTabView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(displayStatusCard());
    m_createSection = createDisplaySection();
    m_activeSection = activeDisplaySection();
    layout->addWidget(m_createSection);
    layout->addWidget(m_activeSection);
    layout->addWidget(activationSection());
    refresh();
}

QWidget* DisplayTabView::displayStatusCard()
{
    m_statusCard = new HeaderCard(QStringLiteral("display"), HeaderCard::Accessory::none, this);
    m_statusCard->setObjectName(QStringLiteral("statusCard"));
    return m_statusCard;
}

QWidget* DisplayTabView::thinDivider(QWidget* parent)
{
    return new Divider(46, parent);
}

// The stretch between label and control pushes the control to the far end of the row.
QWidget* DisplayTabView::settingsRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(Theme::defaultSpacing);
    layout->addWidget(new TextLabel(label, 12, QFont::Normal, NamedColor::primaryLabel, row));
    layout->addStretch();
    // The control was created as a child of the card; from here the row is its parent and deletes
    // it.
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

QWidget* DisplayTabView::createDisplaySection()
{
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("createDisplaySection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionCaption(QStringLiteral("Create Virtual Display"), section));

    auto* card = new Card(10, NamedColor::controlBackground, 1.0, section);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    m_resolutionPicker = picker(resolutionPickerWidth, card);
    m_resolutionPicker->setObjectName(QStringLiteral("resolutionPicker"));
    m_resolutionPicker->setAccessibleName(QStringLiteral("Resolution"));
    for (const DisplayPreset& preset : DisplayConfig::presets()) {
        const QString name = QString::fromLatin1(preset.name);
        m_resolutionPicker->addItem(name + QStringLiteral(" (") +
                                        sizeText(preset.config.width, preset.config.height) +
                                        QLatin1Char(')'),
                                    name);
    }
    connect(m_resolutionPicker, &QComboBox::activated, this,
            [this](int index) { applyPreset(m_resolutionPicker->itemData(index).toString()); });

    m_refreshRatePicker = picker(refreshRatePickerWidth, card);
    m_refreshRatePicker->setObjectName(QStringLiteral("refreshRatePicker"));
    m_refreshRatePicker->setAccessibleName(QStringLiteral("Refresh Rate"));
    for (double rate : DisplayConfig::refreshRates())
        m_refreshRatePicker->addItem(rateText(rate), rate);
    connect(m_refreshRatePicker, &QComboBox::activated, this, &DisplayTabView::setRefreshRate);

    m_hiDPISwitch = new CompactToggleStyle(card);
    m_hiDPISwitch->setObjectName(QStringLiteral("hiDPISwitch"));
    m_hiDPISwitch->setAccessibleName(QStringLiteral("HiDPI (2\u00d7 scale)"));
    connect(m_hiDPISwitch, &CompactToggleStyle::switched, this, &DisplayTabView::setHiDPI);

    rows->addWidget(settingsRow(QStringLiteral("Resolution"), m_resolutionPicker, card));
    rows->addWidget(thinDivider(card));
    rows->addWidget(settingsRow(QStringLiteral("Refresh Rate"), m_refreshRatePicker, card));
    rows->addWidget(thinDivider(card));
    rows->addWidget(settingsRow(QStringLiteral("HiDPI (2\u00d7 scale)"), m_hiDPISwitch, card));
    layout->addWidget(card);

    m_createButton =
        new PanelButton(QStringLiteral("plus.circle.fill"), QStringLiteral("Create Virtual Display"),
                        wideButton(NamedColor::accent), section);
    m_createButton->setObjectName(QStringLiteral("createButton"));
    connect(m_createButton, &QAbstractButton::clicked, this, &DisplayTabView::createVirtualDisplay);
    layout->addWidget(m_createButton);
    // In place of the button where no display can be made: why, as the desktop said it.
    m_unavailableNote = new TextLabel(QString(), 11, QFont::Normal, NamedColor::secondaryLabel, section);
    m_unavailableNote->setObjectName(QStringLiteral("displayUnavailableNote"));
    m_unavailableNote->setWordWrap(true);
    m_unavailableNote->setContentsMargins(12, 2, 12, 0);
    layout->addWidget(m_unavailableNote);

    auto* presets = new QVBoxLayout;
    presets->setSpacing(8);
    presets->addWidget(sectionCaption(QStringLiteral("Quick Presets"), section));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (const DisplayPreset& preset : DisplayConfig::presets()) {
        const QString name = QString::fromLatin1(preset.name);
        PanelButton::Look look;
        look.kind = PanelButton::Kind::bordered;
        look.tint = NamedColor::secondaryLabel;
        look.fontSize = 12;
        look.weight = QFont::Medium;
        look.padding = QMargins(12, 4, 12, 4);
        auto* button = new PanelButton(QString(), name, look, section);
        button->setObjectName(QStringLiteral("presetButton ") + name);
        connect(button, &QAbstractButton::clicked, this, [this, name] { applyPreset(name); });
        buttons->addWidget(button);
        m_presetButtons.append(button);
    }
    buttons->addStretch();
    presets->addLayout(buttons);
    layout->addLayout(presets);
    return section;
}

QWidget* DisplayTabView::infoRow(const QString& label, TextLabel*& value, QWidget* parent,
                                 TextLabel** labelView)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(Theme::defaultSpacing);
    auto* name = new TextLabel(label, 12, QFont::Normal, NamedColor::secondaryLabel, row);
    if (labelView)
        *labelView = name;
    layout->addWidget(name);
    layout->addStretch();
    value = new TextLabel(QString(), 12, QFont::Normal, NamedColor::primaryLabel, row);
    value->setFont(Theme::monospacedFont(12));
    layout->addWidget(value);
    return row;
}

QWidget* DisplayTabView::activeDisplaySection()
{
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("activeDisplaySection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionCaption(QStringLiteral("Active Display"), section));

    auto* card = new Card(10, NamedColor::controlBackground, 1.0, section);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(infoRow(QStringLiteral("Resolution"), m_resolutionValue, card));
    m_resolutionValue->setObjectName(QStringLiteral("resolutionValue"));
    rows->addWidget(thinDivider(card));
    rows->addWidget(infoRow(QStringLiteral("Refresh Rate"), m_refreshRateValue, card));
    m_refreshRateValue->setObjectName(QStringLiteral("refreshRateValue"));
    rows->addWidget(thinDivider(card));
    rows->addWidget(infoRow(QStringLiteral("Display ID"), m_displayIDValue, card, &m_displayIDLabel));
    m_displayIDValue->setObjectName(QStringLiteral("displayIDValue"));
    m_displayIDLabel->setObjectName(QStringLiteral("displayIDLabel"));
    layout->addWidget(card);

    m_removeButton =
        new PanelButton(QStringLiteral("minus.circle.fill"), QStringLiteral("Remove Virtual Display"),
                        wideButton(NamedColor::red), section);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    connect(m_removeButton, &QAbstractButton::clicked, this, &DisplayTabView::removeVirtualDisplay);
    layout->addWidget(m_removeButton);
    return section;
}

// Shown with either section: it decides what the user's activation does, not this tab.
QWidget* DisplayTabView::activationSection()
{
    auto* card = new Card(10, NamedColor::controlBackground, 1.0, this);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    OptionRow::Look look;
    look.wrapsText = true;
    auto* row = new OptionRow(QStringLiteral("display.2"), QStringLiteral("Add when keeping awake"),
                              QStringLiteral("A virtual display with each activation"), look, card);
    m_activationSwitch = &row->toggle();
    m_activationSwitch->setObjectName(QStringLiteral("activationDisplaySwitch"));
    m_activationSwitch->setAccessibleName(QStringLiteral("Add when keeping awake"));
    connect(m_activationSwitch, &CompactToggleStyle::switched, this,
            [this](bool on) { appState().setVirtualDisplayOnActivation(on); });
    rows->addWidget(row);
    return card;
}

void DisplayTabView::showEvent(QShowEvent* event)
{
    // Comes before the base class's handler so that a refresh from there on already sees the
    // matched preset. The sync sets only the name and touches no widget.
    syncPresetSelection();
    AppStateView::showEvent(event);
}

// Only the size decides; a size that matches no preset shows the first one without
// changing the configuration.
void DisplayTabView::syncPresetSelection()
{
    const DisplayConfig& config = appState().displayConfig();
    for (const DisplayPreset& preset : DisplayConfig::presets()) {
        // The first match wins, should two presets share a size. The refresh rate and HiDPI are
        // not compared, so turning HiDPI off leaves the preset selected.
        if (preset.config.width == config.width && preset.config.height == config.height) {
            m_selectedPreset = QString::fromLatin1(preset.name);
            return;
        }
    }
    // This name has to exist among the presets. Otherwise findData in refresh returns -1, the
    // picker goes blank and no preset button is highlighted.
    m_selectedPreset = QStringLiteral("1080p");
}

// A preset sets the size and HiDPI; the refresh rate stays as it is. Choosing the preset
// already chosen assigns (and saves) again.
void DisplayTabView::applyPreset(const QString& name)
{
    // Set before the configuration is assigned, so that a refresh during that assignment already
    // shows the new choice.
    m_selectedPreset = name;
    const DisplayPreset* preset = findPreset(name);
    // An unknown name leaves the configuration untouched but stays selected, so refresh shows an
    // empty picker and no highlighted button.
    if (!preset) {
        refresh();
        return;
    }
    // Starting from a copy of the current configuration is what preserves the refresh rate and
    // whatever else the preset does not set.
    DisplayConfig config = appState().displayConfig();
    config.width = preset->config.width;
    config.height = preset->config.height;
    // Turned on for every preset, whatever the preset's own configuration holds; a switch that was
    // off goes back on.
    config.hiDPI = true;
    appState().setDisplayConfig(config);
    // The selection can change while the configuration stays equal, as when the fallback name was
    // shown for an unlisted size, so the widgets are updated here directly.
    refresh();
}

void DisplayTabView::setRefreshRate(int index)
{
    // An index of -1 means no entry, the state refresh leaves when the configured rate is not in
    // the list.
    if (index < 0)
        return;
    DisplayConfig config = appState().displayConfig();
    config.refreshRate = m_refreshRatePicker->itemData(index).toDouble();
    appState().setDisplayConfig(config);
}

// The switch has not moved at this point. It follows when refresh hands the stored value to setOn,
// so what it shows is the configuration and not the press.
void DisplayTabView::setHiDPI(bool on)
{
    DisplayConfig config = appState().displayConfig();
    config.hiDPI = on;
    appState().setDisplayConfig(config);
}

void DisplayTabView::createVirtualDisplay()
{
    const DisplayConfig config = appState().displayConfig();
    NotificationService& notifications = appState().notificationService();
    if (const auto error = appState().virtualDisplayService().createDisplay(config, config.hiDPI)) {
        const QString message = QStringLiteral("Failed to create virtual display: ") + description(*error);
        Logger::shared().error(message);
        notifications.send(QStringLiteral("Stayvane Error"), message);
        return;
    }
    notifications.send(QStringLiteral("Stayvane"),
                       QStringLiteral("Virtual display created: ") + config.label());
}

void DisplayTabView::removeVirtualDisplay()
{
    appState().virtualDisplayService().destroyDisplay();
}

void DisplayTabView::refresh()
{
    const VirtualDisplayService& display = appState().virtualDisplayService();
    const DisplayConfig& config = appState().displayConfig();
    const bool exists = display.isDisplayCreated();

    if (exists)
        m_statusCard->setState(QStringLiteral("display.2"), NamedColor::accent,
                               QStringLiteral("Virtual Display Active"), config.label());
    else
        m_statusCard->setState(QStringLiteral("display"), NamedColor::secondaryLabel,
                               QStringLiteral("No Virtual Display"),
                               QStringLiteral("Extends to the right of your main display"));
    m_createSection->setVisible(!exists);
    const bool available = display.isApiAvailable();
    m_createButton->setVisible(available);
    m_unavailableNote->setVisible(!available);
    m_unavailableNote->setText(available ? QString()
                                         : QStringLiteral("No virtual display can be made here: ") +
                                               display.unavailableReason());
    m_activeSection->setVisible(exists);

    m_resolutionPicker->setCurrentIndex(m_resolutionPicker->findData(m_selectedPreset));
    int rateIndex = -1;
    for (int i = 0; i < m_refreshRatePicker->count(); ++i) {
        if (m_refreshRatePicker->itemData(i).toDouble() == config.refreshRate) {
            rateIndex = i;
            break;
        }
    }
    m_refreshRatePicker->setCurrentIndex(rateIndex);
    m_hiDPISwitch->setOn(config.hiDPI);
    m_activationSwitch->setOn(appState().virtualDisplayOnActivation());
    for (PanelButton* button : m_presetButtons) {
        button->setTint(button->text() == m_selectedPreset ? NamedColor::accent : NamedColor::secondaryLabel);
    }

    m_resolutionValue->setText(sizeText(config.width, config.height));
    m_refreshRateValue->setText(rateText(config.refreshRate));
    // The desktop's own name where it has one: that is what its display settings show.
    const bool named = !display.systemName().isEmpty();
    m_displayIDLabel->setText(named ? QStringLiteral("Display") : QStringLiteral("Display ID"));
    m_displayIDValue->setText(named ? display.systemName() : QString::number(display.displayID()));
}

} // namespace stayvane
