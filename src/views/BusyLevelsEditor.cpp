// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/BusyLevelsEditor.h"

#include "core/AppState.h"
#include "services/MachineBusyWatcher.h"
#include "views/TextLabel.h"
#include "views/Theme.h"

#include <QGridLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

namespace stayvane {
namespace {

constexpr uint64_t kilobyte = 1024;
constexpr uint64_t megabyte = 1024 * 1024;
// Beyond any link or disk, and within what the settings keep.
constexpr int highestNetworkKB = 10'000'000;
constexpr int highestDiskMB = 100'000;
constexpr int highestQuietMinutes = 24 * 60;

// The stored levels in the editor's units; a value set by hand between two steps shows the
// nearest.
struct Shown
{
    int networkKB;
    int diskMB;
    int processorPercent;
    int quietMinutes;
};

int inUnits(uint64_t rate, uint64_t unit, int highest)
{
    return int(std::min<uint64_t>((rate + unit / 2) / unit, uint64_t(highest)));
}

Shown shown(const BusyThresholds& levels)
{
    const auto minutes =
        std::chrono::duration_cast<std::chrono::minutes>(levels.quietTime + std::chrono::seconds(30));
    return {inUnits(levels.networkRate, kilobyte, highestNetworkKB),
            inUnits(levels.diskRate, megabyte, highestDiskMB), levels.processorPercent,
            std::clamp<int>(int(minutes.count()), 1, highestQuietMinutes)};
}

} // namespace

BusyLevelsEditor::BusyLevelsEditor(AppState& appState, QWidget* parent) : AppStateView(appState, parent)
{
    setObjectName(QStringLiteral("busyLevelsEditor"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(46, 0, 12, 7);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(2);
    layout->setColumnStretch(0, 1);
    m_network = addLevel(QStringLiteral("busyNetworkRate"), QStringLiteral("Network above"),
                         QStringLiteral(" KB/s"), highestNetworkKB, true);
    m_disk = addLevel(QStringLiteral("busyDiskRate"), QStringLiteral("Disk above"), QStringLiteral(" MB/s"),
                      highestDiskMB, true);
    m_processor = addLevel(QStringLiteral("busyProcessorPercent"), QStringLiteral("Processor above"),
                           QStringLiteral(" %"), 100, true);
    m_quietMinutes = addLevel(QStringLiteral("busyQuietTime"), QStringLiteral("Let go after quiet for"),
                              QStringLiteral(" min"), highestQuietMinutes, false);
    refresh();
}

QSpinBox* BusyLevelsEditor::addLevel(const QString& name, const QString& label, const QString& suffix,
                                     int highest, bool canBeOff)
{
    auto* layout = static_cast<QGridLayout*>(this->layout());
    const int row = layout->rowCount();
    auto* text = new TextLabel(label, 11, QFont::Normal, NamedColor::secondaryLabel, this);
    auto* box = new QSpinBox(this);
    box->setObjectName(name);
    box->setAccessibleName(label);
    box->setFont(Theme::font(11));
    box->setRange(canBeOff ? 0 : 1, highest);
    box->setSuffix(suffix);
    // 0 leaves the figure out.
    if (canBeOff)
        box->setSpecialValueText(QStringLiteral("Off"));
    box->setFocusPolicy(Qt::StrongFocus);
    text->setBuddy(box);
    layout->addWidget(text, row, 0);
    layout->addWidget(box, row, 1);
    connect(box, &QSpinBox::valueChanged, this, &BusyLevelsEditor::store);
    return box;
}

// Only the level changed is rewritten: the others keep what the settings hold, also a value
// between two of the editor's steps.
void BusyLevelsEditor::store()
{
    BusyThresholds levels = appState().busyThresholds();
    const Shown before = shown(levels);
    if (m_network->value() != before.networkKB)
        levels.networkRate = uint64_t(m_network->value()) * kilobyte;
    if (m_disk->value() != before.diskMB)
        levels.diskRate = uint64_t(m_disk->value()) * megabyte;
    levels.processorPercent = m_processor->value();
    if (m_quietMinutes->value() != before.quietMinutes)
        levels.quietTime = std::chrono::minutes(m_quietMinutes->value());
    appState().setBusyThresholds(levels);
}

void BusyLevelsEditor::refresh()
{
    const Shown levels = shown(appState().busyThresholds());
    const std::pair<QSpinBox*, int> boxes[] = {
        {m_network, levels.networkKB},
        {m_disk, levels.diskMB},
        {m_processor, levels.processorPercent},
        {m_quietMinutes, levels.quietMinutes},
    };
    for (const auto& [box, value] : boxes) {
        const QSignalBlocker quiet(box);
        box->setValue(value);
    }
}

} // namespace stayvane
