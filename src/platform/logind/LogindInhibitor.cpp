#include "platform/logind/LogindInhibitor.h"

#include "platform/dbus/DBusCall.h"

#include <QDBusUnixFileDescriptor>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace stayvane {

LogindInhibitor::~LogindInhibitor()
{
    release();
}

LogindInhibitor::LogindInhibitor(LogindInhibitor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

LogindInhibitor& LogindInhibitor::operator=(LogindInhibitor&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int LogindInhibitor::acquire(const QDBusConnection& systemBus, const QString& what, const QString& who,
                             const QString& why, const QString& mode)
{
    release();
    const dbus::Target logind{QStringLiteral("org.freedesktop.login1"),
                              QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager")};
    const auto result = dbus::call(systemBus, logind, QStringLiteral("Inhibit"), {what, who, why, mode});
    if (!result.ok())
        return result.status;
    // The reply's descriptor closes with the message, so keep a duplicate of our own.
    const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(result.firstArgument());
    if (descriptor.isValid())
        m_fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    return m_fd >= 0 ? 0 : -EIO;
}

void LogindInhibitor::release()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

} // namespace stayvane
