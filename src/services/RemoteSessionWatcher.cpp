// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/RemoteSessionWatcher.h"

#include "platform/text/NameList.h"

namespace stayvane {
namespace {

// "SSH from 10.0.0.5 and 10.0.0.7"; "SSH session" when no peer is known; empty for none.
QString kindLabel(const std::vector<RemoteSession>& sessions, RemoteSession::Kind kind, const QString& name,
                  const QString& unnamed)
{
    bool any = false;
    QStringList hosts;
    for (const RemoteSession& session : sessions) {
        if (session.kind != kind)
            continue;
        any = true;
        if (!session.host.isEmpty() && !hosts.contains(session.host))
            hosts << session.host;
    }
    if (!any)
        return {};
    return hosts.isEmpty() ? unnamed : name + QStringLiteral(" from ") + nameList(hosts);
}

} // namespace

RemoteSessionWatcher::RemoteSessionWatcher(RemoteSessionsPlatform& sessions, QObject* parent)
    : KeepAwakeTrigger(parent), m_platform(sessions)
{}

RemoteSessionWatcher::~RemoteSessionWatcher()
{
    if (m_isEnabled)
        m_platform.stop();
}

void RemoteSessionWatcher::setEnabled(bool on)
{
    if (on == m_isEnabled)
        return;
    publish(m_isEnabled, on);
    if (on) {
        m_platform.start([this](const std::vector<RemoteSession>& sessions) { apply(sessions); });
    } else {
        m_platform.stop();
        apply({});
    }
}

QString RemoteSessionWatcher::labelFor(const std::vector<RemoteSession>& sessions)
{
    QStringList kinds;
    for (const QString& kind :
         {kindLabel(sessions, RemoteSession::Kind::ssh, QStringLiteral("SSH"), QStringLiteral("SSH session")),
          kindLabel(sessions, RemoteSession::Kind::remoteDesktop, QStringLiteral("Remote desktop"),
                    QStringLiteral("Remote desktop")),
          kindLabel(sessions, RemoteSession::Kind::vnc, QStringLiteral("VNC"),
                    QStringLiteral("VNC connection")),
          kindLabel(sessions, RemoteSession::Kind::rdp, QStringLiteral("RDP"),
                    QStringLiteral("RDP connection"))}) {
        if (!kind.isEmpty())
            kinds << kind;
    }
    return nameList(kinds);
}

void RemoteSessionWatcher::apply(const std::vector<RemoteSession>& sessions)
{
    const QString label = labelFor(sessions);
    if (label == m_label)
        return;
    publish(m_label, label);
    Q_EMIT holdingChanged();
}

} // namespace stayvane
