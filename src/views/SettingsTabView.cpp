// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/SettingsTabView.h"

#include "core/AppState.h"
#include "services/HotkeyService.h"
#include "services/LidMonitor.h"
#include "services/VirtualDisplayService.h"
#include "views/Card.h"
#include "views/CompactToggleStyle.h"
#include "views/Divider.h"
#include "views/OptionRow.h"
#include "views/SectionCaption.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace stayvane {
namespace {

constexpr int settingsDividerInset = 46;

// The small control size: just room for the title, not the style's default minimum.
void setSmallButtonTitle(QPushButton* button, const QString& title)
{
    button->setText(title);
    const QFontMetrics metrics(button->font());
    button->setFixedSize(metrics.horizontalAdvance(title) + 20, metrics.height() + 8);
}

QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFont(Theme::font(11));
    setSmallButtonTitle(button, title);
    return button;
}

const QString anyAppSubtitle = QStringLiteral("Toggle keep-awake from any app");

} // namespace

// The macro must expand to a string literal, because it is joined to the "v" at compile time:
// "1.2.0" would give "v1.2.0".
QString SettingsTabView::versionText()
{
    return QStringLiteral("v" STAYVANE_VERSION);
}

SettingsTabView::SettingsTabView(AppState& appState, QWidget* parent) : AppStateView(appState, parent)
{
    setObjectName(QStringLiteral("settingsTabView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // This order is the order on screen, General above About.
    layout->addWidget(generalSection());
    layout->addWidget(aboutSection());
    // The sections leave the switches unset and several labels empty, so this first call fills
    // them. It has to come after both sections, and it belongs in this constructor because a
    // virtual call made from a base class constructor would not reach this override.
    refresh();
}

OptionRow* SettingsTabView::settingsToggleRow(QWidget* parent, const QString& icon, const QString& title,
                                              const QString& subtitle, bool wrapsText)
{
    OptionRow::Look look;
    look.symbolSize = 13;
    look.wrapsText = wrapsText;
    auto* row = new OptionRow(icon, title, subtitle, look, parent);
    row->setObjectName(title);
    m_generalRows.append(row);
    return row;
}

QWidget* SettingsTabView::generalSection()
{
    auto* card = new Card(10);
    card->setObjectName(QStringLiteral("generalCard"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    m_launchAtLoginRow =
        settingsToggleRow(card, QStringLiteral("arrow.right.circle"), QStringLiteral("Launch at Login"),
                          QStringLiteral("Start automatically on login"));
    m_restoreLastConfigRow = settingsToggleRow(card, QStringLiteral("arrow.counterclockwise"),
                                               QStringLiteral("Restore Last Config"),
                                               QStringLiteral("Resume previous state on launch"));
    m_hotkeyRow =
        settingsToggleRow(card, QStringLiteral("keyboard"), QStringLiteral("Global Hotkey"), anyAppSubtitle);
    m_hotkeyDetails = hotkeyDetailsRows(card);
    m_notificationsRow = settingsToggleRow(card, QStringLiteral("bell"), QStringLiteral("Notifications"),
                                           QStringLiteral("Status change alerts"));
    m_showInTaskbarRow =
        settingsToggleRow(card, QStringLiteral("dock.rectangle"), QStringLiteral("Show in Taskbar"),
                          QStringLiteral("Show a window in the taskbar"));
    m_autoActivateRow =
        settingsToggleRow(card, QStringLiteral("bolt.circle"), QStringLiteral("Auto Activate on Launch"),
                          QStringLiteral("Activate all features after reboot"));
    m_automaticModeRow =
        settingsToggleRow(card, QStringLiteral("laptopcomputer"), QStringLiteral("Automatic Mode"),
                          QStringLiteral("Activate when the lid closes"));
    m_automaticRowsNoticeRow = settingsToggleRow(card, QStringLiteral("bell"),
                                                 QStringLiteral("Notify when automatic rows start or stop"),
                                                 QStringLiteral("A quiet notice naming the reason"), true);
    m_automaticRowsNoticeRow->toggle().setObjectName(QStringLiteral("notifyAutomaticRowsSwitch"));

    for (OptionRow* row : std::as_const(m_generalRows)) {
        if (row != m_generalRows.first())
            rows->addWidget(new Divider(settingsDividerInset, card));
        rows->addWidget(row);
        // The details belong to the hotkey row: they sit above the divider that follows.
        if (row == m_hotkeyRow)
            rows->addWidget(m_hotkeyDetails);
    }

    AppState& state = appState();
    // The login item is flipped whatever the switch asked for; the switch then shows the
    // registration the session reports.
    connect(&m_launchAtLoginRow->toggle(), &CompactToggleStyle::switched, this,
            [&state](bool) { state.toggleLaunchAtLogin(); });
    connect(&m_restoreLastConfigRow->toggle(), &CompactToggleStyle::switched, this,
            [&state](bool on) { state.setRestoreLastConfig(on); });
    connect(&m_hotkeyRow->toggle(), &CompactToggleStyle::switched, this,
            [&state](bool on) { state.setHotkeyEnabled(on); });
    connect(&m_notificationsRow->toggle(), &CompactToggleStyle::switched, this,
            [&state](bool on) { state.setNotificationsEnabled(on); });
    connect(&m_showInTaskbarRow->toggle(), &CompactToggleStyle::switched, this,
            [&state](bool on) { state.setShowInTaskbar(on); });
    connect(&m_autoActivateRow->toggle(), &CompactToggleStyle::switched, this,
            [&state](bool on) { state.setAutoActivateOnLaunch(on); });
    connect(&m_automaticModeRow->toggle(), &CompactToggleStyle::switched, this,
            [&state](bool on) { state.setTriggerEnabled(Trigger::lid, on); });
    connect(&m_automaticRowsNoticeRow->toggle(), &CompactToggleStyle::switched, this,
            [&state](bool on) { state.setNotifyAutomaticRows(on); });
    return captionedSection(QStringLiteral("General"), card, this);
}

QWidget* SettingsTabView::hotkeyDetailsRows(QWidget* parent)
{
    auto* details = new QWidget(parent);
    details->setObjectName(QStringLiteral("hotkeyDetails"));
    auto* lines = new QVBoxLayout(details);
    lines->setContentsMargins(12, 0, 12, 8);
    lines->setSpacing(4);

    m_hotkeyWarning = new QWidget(details);
    m_hotkeyWarning->setObjectName(QStringLiteral("hotkeyWarning"));
    auto* layout = new QHBoxLayout(m_hotkeyWarning);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11, NamedColor::orange,
                                     0, m_hotkeyWarning),
                      0, Qt::AlignTop);
    m_hotkeyWarningLabel = new TextLabel(QString(), 11, QFont::Normal, NamedColor::orange, m_hotkeyWarning);
    m_hotkeyWarningLabel->setObjectName(QStringLiteral("hotkeyWarningText"));
    m_hotkeyWarningLabel->setWordWrap(true);
    layout->addWidget(m_hotkeyWarningLabel, 1);
    m_bindButton = smallButton(QStringLiteral("Bind…"), m_hotkeyWarning);
    m_bindButton->setObjectName(QStringLiteral("hotkeyBindButton"));
    HotkeyService& hotkey = appState().hotkeyService();
    // Only asks the desktop; its answer shows when it comes.
    connect(m_bindButton, &QPushButton::clicked, this, [&hotkey] { hotkey.requestGlobalKeyAccess(); });
    layout->addWidget(m_bindButton, 0, Qt::AlignTop);
    lines->addWidget(m_hotkeyWarning);

    // Lined up with the row's title.
    m_hotkeyPlace = new TextLabel(QString(), 10, QFont::Normal, NamedColor::secondaryLabel, details);
    m_hotkeyPlace->setObjectName(QStringLiteral("hotkeyPlace"));
    m_hotkeyPlace->setWordWrap(true);
    m_hotkeyPlace->setContentsMargins(settingsDividerInset - 12, 0, 0, 0);
    lines->addWidget(m_hotkeyPlace);

    m_toggleCommandRow = toggleCommandLines(details);
    lines->addWidget(m_toggleCommandRow);
    details->hide();
    return details;
}

QWidget* SettingsTabView::toggleCommandLines(QWidget* parent)
{
    auto* commandLines = new QWidget(parent);
    commandLines->setObjectName(QStringLiteral("toggleCommandRow"));
    auto* lines = new QVBoxLayout(commandLines);
    lines->setContentsMargins(17, 0, 0, 0);
    lines->setSpacing(2);
    m_commandHint = new TextLabel(QString(), 11, QFont::Normal, NamedColor::secondaryLabel, commandLines);
    m_commandHint->setObjectName(QStringLiteral("toggleCommandHint"));
    m_commandHint->setWordWrap(true);
    lines->addWidget(m_commandHint);

    auto* commandLine = new QHBoxLayout;
    commandLine->setSpacing(6);
    auto* command = new TextLabel(toggleCommand, 11, QFont::Normal, NamedColor::primaryLabel, commandLines);
    command->setFont(Theme::monospacedFont(11));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    commandLine->addWidget(command, 1);
    m_copyCommandButton = smallButton(QStringLiteral("Copy"), commandLines);
    m_copyCommandButton->setObjectName(QStringLiteral("copyCommandButton"));
    connect(m_copyCommandButton, &QPushButton::clicked, this,
            [] { QGuiApplication::clipboard()->setText(toggleCommand); });
    commandLine->addWidget(m_copyCommandButton);
    lines->addLayout(commandLine);
    return commandLines;
}

void SettingsTabView::showHotkeyWarning(const QString& text, const QString& button)
{
    m_hotkeyWarningLabel->setText(text);
    if (!button.isEmpty())
        setSmallButtonTitle(m_bindButton, button);
    m_bindButton->setVisible(!button.isEmpty());
    m_hotkeyWarning->show();
}

// Shown only while the hotkey is on: what binds it and where it is changed, or why nothing
// does and what the user can do. The subtitle names keys only while they are bound.
void SettingsTabView::refreshHotkeyDetails()
{
    const AppState& state = appState();
    const HotkeyService& hotkey = state.hotkeyService();
    const GlobalKeys keys = state.hotkeyEnabled() ? hotkey.globalKeys() : GlobalKeys::waiting;
    const DesktopShortcut shortcut = hotkey.desktopShortcut();
    const bool bound = state.hotkeyEnabled() && keys == GlobalKeys::received;
    m_hotkeyRow->setSubtitle(!bound                    ? anyAppSubtitle
                             : shortcut.keys.isEmpty() ? QStringLiteral("Bound by the desktop")
                                                       : shortcut.keys + QStringLiteral(" to toggle"));
    if (!state.hotkeyEnabled()) {
        m_hotkeyDetails->hide();
        return;
    }

    const bool gnome = shortcut.holder == ShortcutHolder::gnomeSettings;
    const bool kde = shortcut.holder == ShortcutHolder::kdeGlobalAccel;
    QString place;
    m_hotkeyWarning->hide();
    switch (keys) {
    case GlobalKeys::received:
        if (!shortcut.settings.isEmpty())
            place = QStringLiteral("Change it in ") + shortcut.settings;
        break;
    case GlobalKeys::waiting:
        showHotkeyWarning(QStringLiteral("Waiting for the desktop…"));
        break;
    case GlobalKeys::notBound: {
        const QString button = gnome ? QStringLiteral("Add to GNOME Shortcuts") : QStringLiteral("Bind…");
        if (!shortcut.takenBy.isEmpty())
            showHotkeyWarning(
                QStringLiteral("%1 is already used for %2").arg(shortcut.keys, shortcut.takenBy));
        else if (!shortcut.failure.isEmpty())
            showHotkeyWarning(QStringLiteral("%1 not bound: %2").arg(shortcut.keys, shortcut.failure),
                              button);
        else if (gnome)
            showHotkeyWarning(QStringLiteral("Not in GNOME's keyboard shortcuts yet"), button);
        else if (kde)
            showHotkeyWarning(QStringLiteral("No key set for Stayvane"), button);
        else
            showHotkeyWarning(QStringLiteral("Shortcut not bound yet"), button);
        if (kde)
            place = QStringLiteral("Choose a key in ") + shortcut.settings;
        break;
    }
    case GlobalKeys::noDesktopSupport:
        showHotkeyWarning(shortcut.failure.isEmpty()
                              ? QStringLiteral("This desktop has no global shortcuts for apps")
                              : shortcut.failure);
        break;
    case GlobalKeys::unavailable:
        showHotkeyWarning(QStringLiteral("Keys pressed in other apps can't be seen here: ") +
                          hotkey.globalKeysUnavailableReason());
        break;
    }
    m_hotkeyPlace->setText(place);
    m_hotkeyPlace->setVisible(!place.isEmpty());

    // Nothing binds the hotkey: the desktop may still bind our command line to a key.
    const bool nothingHolds = keys != GlobalKeys::received && keys != GlobalKeys::waiting;
    m_commandHint->setText(QStringLiteral("%1 this command to a key in %2:")
                               .arg(m_bindButton->isVisibleTo(m_hotkeyWarning) ? QStringLiteral("Or bind")
                                                                               : QStringLiteral("Bind"),
                                    shortcut.commandSettings));
    m_toggleCommandRow->setVisible(nothingHolds);
    m_hotkeyDetails->setVisible(m_hotkeyWarning->isVisibleTo(m_hotkeyDetails) || !place.isEmpty() ||
                                nothingHolds);
}

// Lays out a label at the leading edge and a value at the trailing edge. The value's label is
// handed back through valueLabel so that the caller can read or change it later; the row owns it.
QWidget* SettingsTabView::infoRow(QWidget* parent, const QString& label, const QString& value,
                                  TextLabel*& valueLabel)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(Theme::defaultSpacing);
    layout->addWidget(new TextLabel(label, 12, QFont::Normal, NamedColor::primaryLabel, row));
    layout->addStretch();
    valueLabel = new TextLabel(value, 12, QFont::Normal, NamedColor::secondaryLabel, row);
    layout->addWidget(valueLabel);
    return row;
}

QWidget* SettingsTabView::aboutSection()
{
    auto* card = new Card(10);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    rows->addWidget(infoRow(card, QStringLiteral("Stayvane"), versionText(), m_versionLabel));
    m_versionLabel->setObjectName(QStringLiteral("versionValue"));
    rows->addWidget(new Divider(settingsDividerInset, card));

    auto* apiRow = new QWidget(card);
    auto* apiRows = new QVBoxLayout(apiRow);
    apiRows->setContentsMargins(12, 7, 12, 7);
    apiRows->setSpacing(2);
    auto* apiLayout = new QHBoxLayout;
    apiLayout->setSpacing(Theme::defaultSpacing);
    apiRows->addLayout(apiLayout);
    apiLayout->addWidget(new TextLabel(QStringLiteral("Virtual Display Backend"), 12, QFont::Normal,
                                       NamedColor::primaryLabel, apiRow));
    apiLayout->addStretch();
    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    m_apiSymbol = new SymbolView(QStringLiteral("xmark.circle.fill"), 11, NamedColor::red, 0, apiRow);
    m_apiSymbol->setObjectName(QStringLiteral("apiStatusSymbol"));
    m_apiLabel = new TextLabel(QString(), 11, QFont::Normal, NamedColor::red, apiRow);
    m_apiLabel->setObjectName(QStringLiteral("apiStatus"));
    status->addWidget(m_apiSymbol);
    status->addWidget(m_apiLabel);
    apiLayout->addLayout(status);
    m_apiReason = new TextLabel(QString(), 10, QFont::Normal, NamedColor::secondaryLabel, apiRow);
    m_apiReason->setObjectName(QStringLiteral("apiUnavailableReason"));
    m_apiReason->setWordWrap(true);
    apiRows->addWidget(m_apiReason);
    rows->addWidget(apiRow);
    rows->addWidget(new Divider(settingsDividerInset, card));

    TextLabel* lidLabel = nullptr;
    rows->addWidget(infoRow(card, QStringLiteral("Lid State"), QString(), lidLabel));
    m_lidLabel = lidLabel;
    m_lidLabel->setObjectName(QStringLiteral("lidState"));
    return captionedSection(QStringLiteral("About"), card, this);
}

void SettingsTabView::refresh()
{
    const AppState& state = appState();
    m_launchAtLoginRow->toggle().setOn(state.isLaunchAtLoginEnabled());
    m_restoreLastConfigRow->toggle().setOn(state.restoreLastConfig());
    m_hotkeyRow->toggle().setOn(state.hotkeyEnabled());
    m_notificationsRow->toggle().setOn(state.notificationsEnabled());
    m_showInTaskbarRow->toggle().setOn(state.showInTaskbar());
    m_autoActivateRow->toggle().setOn(state.autoActivateOnLaunch());
    m_automaticModeRow->toggle().setOn(state.isTriggerEnabled(Trigger::lid));
    m_automaticRowsNoticeRow->toggle().setOn(state.notifyAutomaticRows());

    refreshHotkeyDetails();

    const bool apiAvailable = state.virtualDisplayService().isApiAvailable();
    const NamedColor apiColor = apiAvailable ? NamedColor::green : NamedColor::red;
    m_apiSymbol->setSymbol(apiAvailable ? QStringLiteral("checkmark.circle.fill")
                                        : QStringLiteral("xmark.circle.fill"));
    m_apiSymbol->setColor(apiColor);
    const VirtualDisplayService& display = state.virtualDisplayService();
    m_apiLabel->setText(apiAvailable ? display.backendName() : QStringLiteral("Unavailable"));
    m_apiLabel->setColor(apiColor);
    const QString reason = apiAvailable ? QString() : display.unavailableReason();
    m_apiReason->setText(reason);
    m_apiReason->setVisible(!reason.isEmpty());

    m_lidLabel->setText(state.lidMonitor().isLidClosed() ? QStringLiteral("Closed") : QStringLiteral("Open"));
}

} // namespace stayvane
