// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/remote/LinuxRemoteSessions.h"

namespace stayvane {

LinuxRemoteSessions::LinuxRemoteSessions(std::vector<std::unique_ptr<RemoteSessionsPlatform>> sources)
    : m_sources(std::move(sources)), m_seen(m_sources.size())
{}

LinuxRemoteSessions::~LinuxRemoteSessions()
{
    stop();
}

void LinuxRemoteSessions::start(RemoteSessionsHandler handler)
{
    m_handler = std::move(handler);
    for (size_t source = 0; source < m_sources.size(); ++source) {
        m_sources[source]->start([this, source](const std::vector<RemoteSession>& sessions) {
            m_seen[source] = sessions;
            report();
        });
    }
}

void LinuxRemoteSessions::stop()
{
    if (!m_handler)
        return;
    for (const auto& source : m_sources)
        source->stop();
    m_handler = nullptr;
    for (auto& seen : m_seen)
        seen.clear();
}

void LinuxRemoteSessions::report()
{
    std::vector<RemoteSession> sessions;
    for (const auto& seen : m_seen)
        sessions.insert(sessions.end(), seen.begin(), seen.end());
    m_handler(sessions);
}

} // namespace stayvane
