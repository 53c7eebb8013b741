// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

namespace stayvane {

class AppState;

// The running instance's control interface on the session bus, used by
// `stayvane --activate|--deactivate|--toggle|--status|--show` and by desktop shortcuts.
// Every method goes through AppState's own operations.
class ControlService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.stayvane.Stayvane1")
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(uint RemainingSeconds READ remainingSeconds)

public:
    static inline const char* const objectPath = "/org/stayvane/Stayvane1";
    static inline const char* const interfaceName = "org.stayvane.Stayvane1";

    explicit ControlService(AppState& appState, QObject* parent = nullptr);

    // Exports the object on the session bus; false when there is no bus.
    bool exportOnSessionBus();

    bool active() const;
    uint remainingSeconds() const;

public Q_SLOTS:
    Q_SCRIPTABLE void Activate();
    Q_SCRIPTABLE void ActivateFor(uint seconds);
    Q_SCRIPTABLE void Deactivate();
    Q_SCRIPTABLE void Toggle();
    Q_SCRIPTABLE void ShowPanel();

Q_SIGNALS:
    void showPanelRequested();

private:
    void announceIfChanged();

    AppState& m_appState;
    bool m_lastActive = false;
};

} // namespace stayvane
