// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DBusMock.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTest>

namespace stayvane::test {

// logind on the test's private bus: the one mock every run uses (tests/support/mocks/logind.py),
// with the parameters of python3-dbusmock's logind template and "silent" as a JSON object.
inline std::unique_ptr<DBusMock> startLogind(const QString& parameters = QStringLiteral("{}"))
{
    return DBusMock::startTemplate(qEnvironmentVariable("STAYVANE_TEST_SUPPORT") +
                                       QStringLiteral("/mocks/logind.py"),
                                   QStringLiteral("org.freedesktop.login1"), {parameters});
}

// The inhibitors logind lists, each as {what, who, why, mode}.
inline QList<QStringList> logindInhibitors()
{
    // Blocks for up to five seconds while the mock or logind answers.
    QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                          "org.freedesktop.login1.Manager", "ListInhibitors");
    const QDBusMessage reply = DBusMock::bus().call(message, QDBus::Block, 5000);
    QList<QStringList> inhibitors;
    // A failed or timed-out call also yields an empty list, so a count of 0 alone does not prove
    // that logind answered.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return inhibitors;
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        argument.beginStructure();
        // The reads must follow the order of the reply's fields; uid and pid are read only to get
        // past them and are dropped.
        argument >> what >> who >> why >> mode >> uid >> pid;
        argument.endStructure();
        inhibitors.append({what, who, why, mode});
    }
    argument.endArray();
    return inhibitors;
}

// Polls until logind lists exactly `count` inhibitors (the mock notices a closed fd
// asynchronously).
inline bool waitForInhibitorCount(qsizetype count, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (logindInhibitors().size() == count)
            return true;
        // Waiting this way keeps the event loop running, so queued work in the test can go on
        // between polls.
        QTest::qWait(50);
    }
    // One last look, since the list may have changed during the final wait.
    return logindInhibitors().size() == count;
}

} // namespace stayvane::test
