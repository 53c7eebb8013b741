// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QVariantList>
#include <memory>

namespace stayvane::test {

// A python3-dbusmock service on the test's private bus; stopped (by PID) when destroyed.
class DBusMock
{
public:
    // A dbusmock template ("upower", "notification_daemon", ... or a file of tests/support/mocks)
    // under its bus name; logind is startLogind() in Logind.h.
    static std::unique_ptr<DBusMock> startTemplate(const QString& templateName, const QString& busName,
                                                   const QStringList& parameters = {});
    // An empty mock object to which the test adds methods.
    static std::unique_ptr<DBusMock> startObject(const QString& busName, const QString& path,
                                                 const QString& interface);
    ~DBusMock();

    const QString& busName() const { return m_busName; }
    const QString& path() const { return m_path; }

    // Python code as dbusmock takes it: "ret = ..." sets the return value.
    void addMethod(const QString& interface, const QString& name, const QString& inSignature,
                   const QString& outSignature, const QString& code) const;
    // Arguments of each call of method since the mock started or the last clearCalls().
    QList<QVariantList> methodCalls(const QString& method) const;
    void clearCalls() const;
    QVariantList call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    // The same on another object of this mock (a template serves several paths).
    QVariantList callAt(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments = {}) const;

    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

private:
    DBusMock(QString busName, QString path);
    bool start(const QStringList& arguments);

    QProcess m_process;
    QString m_busName;
    QString m_path;
};

} // namespace stayvane::test
