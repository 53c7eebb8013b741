// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>

namespace stayvane::test {
namespace {

const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// Waits until this process owns the name: a mock of the same name that was just stopped
// can still be listed as its owner until the bus daemon notices that it is gone.
bool waitForName(const QString& name, QProcess& process)
{
    // One limit of 15 s for the whole wait, not for each attempt.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        // Asks the bus daemon for the process behind the name. While nobody owns it the reply is
        // invalid, which only means trying again.
        const QDBusReply<uint> owner = DBusMock::bus().interface()->servicePid(name);
        if (owner.isValid() && qint64(owner.value()) == process.processId())
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(30);
    }
    return false;
}

} // namespace

DBusMock::DBusMock(QString busName, QString path) : m_busName(std::move(busName)), m_path(std::move(path))
{
    // Python's error messages go straight to the test's own output, where the reason for a failed
    // start can be read.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DBusMock::~DBusMock()
{
    // Asks the process to end and kills it if it is still there after 3 s. Waiting matters in both
    // cases: a test that goes on after this relies on the mock being gone.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool DBusMock::start(const QStringList& arguments)
{
    // The python3 first on PATH may lack python3-dbusmock.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
    // The process running is not enough, since Python still has to load and claim the name. Calls
    // sent before that would find no service.
    return m_process.waitForStarted(5000) && waitForName(m_busName, m_process);
}

// Returns null if the mock does not start. The main path is derived from the bus name, so
// org.freedesktop.UPower gives /org/freedesktop/UPower.
std::unique_ptr<DBusMock> DBusMock::startTemplate(const QString& templateName, const QString& busName,
                                                  const QStringList& parameters)
{
    // Templates serve their main object at the path spelled like the bus name.
    const QString path = QLatin1Char('/') + QString(busName).replace(QLatin1Char('.'), QLatin1Char('/'));
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<DBusMock> mock(new DBusMock(busName, path));
    QStringList arguments{QStringLiteral("--session"), QStringLiteral("--template"), templateName};
    if (!parameters.isEmpty())
        arguments << QStringLiteral("--parameters") << parameters;
    // On failure the unique_ptr destroys the mock, which also stops a process that started but
    // never got the name.
    if (!mock->start(arguments))
        return nullptr;
    return mock;
}

std::unique_ptr<DBusMock> DBusMock::startObject(const QString& busName, const QString& path,
                                                const QString& interface)
{
    std::unique_ptr<DBusMock> mock(new DBusMock(busName, path));
    if (!mock->start({QStringLiteral("--session"), busName, path, interface}))
        return nullptr;
    return mock;
}

QVariantList DBusMock::call(const QString& interface, const QString& method,
                            const QVariantList& arguments) const
{
    return callAt(m_path.isEmpty() ? QStringLiteral("/") : m_path, interface, method, arguments);
}

QVariantList DBusMock::callAt(const QString& path, const QString& interface, const QString& method,
                              const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_busName, path, interface, method);
    message.setArguments(arguments);
    // Blocks for up to 5 s without running the event loop. Signals that the call sets off reach
    // the test's objects only when it next processes events, for example in a QTRY wait.
    return bus().call(message, QDBus::Block, 5000).arguments();
}

void DBusMock::addMethod(const QString& interface, const QString& name, const QString& inSignature,
                         const QString& outSignature, const QString& code) const
{
    // The signatures are D-Bus type strings, and the code runs inside the mock's Python process.
    call(mockInterface, QStringLiteral("AddMethod"), {interface, name, inSignature, outSignature, code});
}

QList<QVariantList> DBusMock::methodCalls(const QString& method) const
{
    QList<QVariantList> calls;
    // The reply is one array of structures, each with a timestamp and the list of arguments of one
    // call.
    const QVariantList reply = call(mockInterface, QStringLiteral("GetMethodCalls"), {method});
    if (reply.isEmpty())
        return calls;
    // The const matters: QDBusArgument has reading and writing overloads of beginStructure and
    // endStructure, and only a const object picks the reading ones.
    const QDBusArgument argument = reply.first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        qulonglong timestamp = 0;
        QVariantList arguments;
        argument.beginStructure();
        // Fields must be read in the order they were sent, so the timestamp is taken out first
        // although it is not returned.
        argument >> timestamp >> arguments;
        argument.endStructure();
        calls.append(arguments);
    }
    argument.endArray();
    return calls;
}

void DBusMock::clearCalls() const
{
    // Empties only the record of calls; methods added with addMethod stay in place.
    call(mockInterface, QStringLiteral("ClearCalls"));
}

} // namespace stayvane::test
