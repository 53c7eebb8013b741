// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <functional>

namespace stayvane::dbus {

// The bound of the few blocking calls (the command-line client, start-up before the event
// loop runs). Calls made while the event loop runs are asynchronous.
inline constexpr int callTimeoutMs = 1000;
// What a desktop service gets to answer an asynchronous call: D-Bus's own default. A portal
// or a bus-activated service can take seconds to start at login.
inline constexpr int desktopServiceTimeoutMs = 25000;
// After a service let a call time out, further blocking calls to it fail at once for this
// long, so that a hung service costs one bounded wait, not one per call of an operation.
inline constexpr int unresponsiveQuietMs = 5000;

struct CallResult
{
    int status = 0; // 0 or a negative errno-style code
    QDBusMessage reply;

    bool ok() const { return status == 0; }
    QVariant firstArgument() const { return reply.arguments().value(0); }
    // A reply is read only when its arguments have the expected D-Bus signature.
    bool hasSignature(const char* signature) const { return reply.signature() == QLatin1String(signature); }
    // The service's own words for a failed call (its error text, else the error name), as
    // one printable line of at most longestMessage characters.
    QString errorText() const;
};

struct Target
{
    QString service;
    QString path;
    QString interface;
};

// A blocking method call bounded by callTimeoutMs. Failures are mapped to status codes
// (-ENOENT missing, -EACCES refused, -ETIMEDOUT no answer, -ENOTSUP, -EIO otherwise) and
// the underlying D-Bus error is logged at debug level. A service that has just timed out
// gets -ETIMEDOUT without a wait (see unresponsiveQuietMs).
CallResult call(const QDBusConnection& bus, const Target& target, const QString& method,
                const QVariantList& arguments = {}, int timeoutMs = callTimeoutMs);

// The same call without waiting: `done` runs later on this thread with the result, also
// when there is no answer within desktopServiceTimeoutMs.
void callAsync(const QDBusConnection& bus, const Target& target, const QString& method,
               const QVariantList& arguments, std::function<void(const CallResult&)> done);

// Fire-and-forget call for releases whose answer nobody waits for.
void callNoReply(const QDBusConnection& bus, const Target& target, const QString& method,
                 const QVariantList& arguments = {});

bool nameHasOwner(const QDBusConnection& bus, const QString& name);

int statusFromErrorName(const QString& errorName);

} // namespace stayvane::dbus
