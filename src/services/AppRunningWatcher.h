// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/ProcessPlatform.h"
#include "services/KeepAwakeTrigger.h"

#include <QStringList>
#include <QTimer>
#include <chrono>
#include <optional>

namespace stayvane {

// Holds while one of a list of programs runs: the user's processes are listed on enabling,
// on every change of the list, and then once per interval. Nothing is checked while the
// watcher is off or the list is empty.
class AppRunningWatcher : public KeepAwakeTrigger
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{std::chrono::seconds(10)};
    // The list keeps its first maxExecutables names; a name is at most a file name's length.
    static constexpr int maxExecutables = 256;
    static constexpr qsizetype longestExecutable = 255;

    explicit AppRunningWatcher(ProcessPlatform& processes,
                               std::chrono::milliseconds interval = defaultInterval,
                               QObject* parent = nullptr);

    void setEnabled(bool value) override;
    bool isEnabled() const override { return m_isEnabled; }
    // Executable names, made printable, without repeats and empty ones; a process matches by
    // its kernel name, its executable's file name, its command's first word or the file name
    // of the script it interprets (`bash backup.sh` by "backup.sh"), and a name longer than
    // the kernel keeps (15 bytes) also matches the kernel's shortened name.
    void setExecutables(const QStringList& names);
    const QStringList& executables() const { return m_executables; }
    bool isChecking() const { return m_checkTimer.isActive(); }

    bool isHolding() const override { return !m_runningListed.isEmpty(); }
    // "make is running", "make and rsync are running"; empty while not holding.
    QString holdingLabel() const override;
    // The names of the list that run, in list order.
    const QStringList& runningListed() const { return m_runningListed; }

    // One name per running program of the user from the latest listing, sorted, for
    // choosing programs to add; refreshRunningExecutables() asks for a new listing.
    const QStringList& runningExecutables() const { return m_runningExecutables; }
    void refreshRunningExecutables();

private:
    void updateChecking();
    void listProcesses();
    void applyListing(const QList<RunningProcess>& processes);

    ProcessPlatform& m_processes;
    bool m_isEnabled = false;
    bool m_listing = false;
    QStringList m_executables;
    QStringList m_runningListed;
    QStringList m_runningExecutables;
    // The listing last looked through, while the list and the switch are as they were then.
    std::optional<QList<RunningProcess>> m_appliedListing;
    QTimer m_checkTimer;
};

} // namespace stayvane
