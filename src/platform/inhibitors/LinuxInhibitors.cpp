// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/inhibitors/LinuxInhibitors.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusProperties.h"
#include "platform/dbus/DBusTypes.h"
#include "platform/inhibitors/GnomeSleepSettings.h"
#include "platform/inhibitors/PowerDevilSleepSettings.h"
#include "platform/log/Logger.h"
#include "platform/session/CurrentDesktop.h"
#include "platform/text/PrintableText.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <cerrno>
#include <unistd.h>

namespace stayvane {
namespace {

// Collects inhibitor locks from logind and the running desktop services over D-Bus and hands them
// to a caller's handler in growing snapshots. listInhibitors creates one shared Round, learns from
// the session bus which desktop services are present, announces the sources and then starts a
// reader for each. Each reader turns its reply, or its failure, into one InhibitorSourceAnswer and
// passes it to the Round, which calls the handler again. The callbacks hold the Round alive, so a
// round does not depend on the object that began it. The sources must be set before the first
// answer, and each source has to answer exactly once, or the listing's completeness test goes
// wrong.
const dbus::Target logindManager{QStringLiteral("org.freedesktop.login1"),
                                 QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager")};
const dbus::Target gnomeSessionManager{QStringLiteral("org.gnome.SessionManager"),
                                       QStringLiteral("/org/gnome/SessionManager"),
                                       QStringLiteral("org.gnome.SessionManager")};
// Has no fixed object path: each inhibitor is its own object, at a path taken from the
// GetInhibitors reply.
const QString gnomeInhibitorInterface = QStringLiteral("org.gnome.SessionManager.Inhibitor");
const dbus::Target kdePolicyAgent{QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"),
                                  QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"),
                                  QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent")};
const dbus::Target busDaemon{QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                             QStringLiteral("org.freedesktop.DBus")};

// Why a source's answer could not be read, in a few words for the panel.
QString failureText(const QString& source, const QString& method, const dbus::CallResult& result,
                    const char* expected)
{
    // Callers come here after a failed call or a signature mismatch, so a result that is ok can
    // only mean the mismatch. The log gets both signatures, the panel just the short text.
    if (result.ok()) {
        const QString text =
            QStringLiteral("%1 answered %2 with an unexpected type (%3)")
                .arg(source, method, dbus::typeMismatch(QLatin1String(expected), result.reply.signature()));
        Logger::shared().error(text);
        return QStringLiteral("unexpected answer");
    }
    if (result.status == -ETIMEDOUT)
        return QStringLiteral("no answer within %1 s").arg(dbus::desktopServiceTimeoutMs / 1000);
    if (result.status == -ENOENT)
        return QStringLiteral("not running");
    if (result.status == -EACCES)
        return QStringLiteral("access refused");
    return result.errorText();
}

// Any program names its locks as it likes; the panel shows each as a few short lines.
Inhibitor printable(Inhibitor inhibitor)
{
    inhibitor.who = printableText(inhibitor.who, longestName);
    inhibitor.why = printableText(inhibitor.why, longestMessage);
    inhibitor.what = printableText(inhibitor.what, longestName);
    inhibitor.mode = printableText(inhibitor.mode, longestName);
    return inhibitor;
}

} // namespace

// One round of asking every source; the last answer's callback lets it go.
class LinuxInhibitors::Round
{
public:
    // The handler is called without a check for emptiness, so it must be callable.
    Round(Identity identity, ListingHandler update)
        : m_identity(std::move(identity)), m_update(std::move(update))
    {}

    const Identity& identity() const { return m_identity; }

    void setSources(QStringList sources)
    {
        // logind is always among the sources, so this first update shows 0 answers against 1 to 3
        // sources and is never complete.
        m_listing.sources = std::move(sources);
        m_update(m_listing);
    }

    void answer(InhibitorSourceAnswer answer)
    {
        // Answers are kept in order of arrival, which may differ from the order of the sources;
        // match them by their source field, not by index.
        m_listing.answers.append(std::move(answer));
        m_update(m_listing);
    }

private:
    Identity m_identity;
    ListingHandler m_update;
    InhibitorListing m_listing;
};

namespace {

using Round = LinuxInhibitors::Round;

// A source's method that lists what it holds: an array of the given signature.
struct ListMethod
{
    QString source;
    QString serviceName; // as the log names it
    dbus::Target target;
    QString method;
    const char* signature;
};

// Calls a list method. A failed call, or an answer of another type, is the source's answer
// with the failure text; otherwise each entry of the array is read with readEntry and the
// entries go to listed.
template <typename Entry>
void callList(const QDBusConnection& bus, const std::shared_ptr<Round>& round, const ListMethod& list,
              std::function<Entry(const QDBusArgument&)> readEntry, std::function<void(QList<Entry>)> listed)
{
    dbus::callAsync(
        bus, list.target, list.method, {},
        [round, list, readEntry = std::move(readEntry),
         listed = std::move(listed)](const dbus::CallResult& result) {
            if (!result.ok() || !result.hasSignature(list.signature)) {
                round->answer(
                    {list.source, {}, failureText(list.serviceName, list.method, result, list.signature)});
                return;
            }
            QList<Entry> entries;
            const QDBusArgument array = result.firstArgument().value<QDBusArgument>();
            array.beginArray();
            while (!array.atEnd())
                entries.append(readEntry(array));
            array.endArray();
            listed(std::move(entries));
        });
}

// A source that names all its inhibitors in the list's answer, one row an entry.
void listRows(const QDBusConnection& bus, const std::shared_ptr<Round>& round, const ListMethod& list,
              std::function<Inhibitor(const QDBusArgument&)> readRow)
{
    callList<Inhibitor>(bus, round, list, std::move(readRow),
                        [round, source = list.source](QList<Inhibitor> rows) {
                            InhibitorSourceAnswer answer{source, {}, {}};
                            for (Inhibitor& row : rows) {
                                row.source = source;
                                answer.inhibitors.append(printable(std::move(row)));
                            }
                            round->answer(std::move(answer));
                        });
}

void listLogind(const QDBusConnection& bus, const std::shared_ptr<Round>& round)
{
    listRows(bus, round,
             {LinuxInhibitors::logindSource, QStringLiteral("logind"), logindManager,
              QStringLiteral("ListInhibitors"), "a(ssssuu)"},
             [self = round->identity()](const QDBusArgument& entry) {
                 Inhibitor inhibitor;
                 uint uid = 0;
                 uint pid = 0;
                 entry.beginStructure();
                 entry >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
                 entry.endStructure();
                 inhibitor.pid = pid;
                 inhibitor.isOurs = inhibitor.who == self.applicationName && pid == self.pid;
                 return inhibitor;
             });
}

// gnome-session lists object paths; each inhibitor is read with three calls of its own. One
// that goes away meanwhile is simply no longer listed.
class GnomeInhibitorReads
{
public:
    // count must be above zero: finish() is reached only through read(), so with no rows the round
    // would never get this source's answer. Two inhibitors make 2 * 3 = 6 replies to wait for.
    GnomeInhibitorReads(std::shared_ptr<Round> round, int count)
        : m_round(std::move(round)), m_rows(count), m_left(count * 3)
    {
        for (Inhibitor& row : m_rows) {
            row.source = LinuxInhibitors::gnomeSource;
            row.mode = QStringLiteral("block");
        }
    }

    Inhibitor& row(int index) { return m_rows[index]; }

    // Called once for each reply, good or bad, since the countdown relies on it. Replies may come
    // in any order, and the one that brings m_left to 0 sends the answer.
    void read(int index, const QString& method, const dbus::CallResult& result, const char* expected)
    {
        if (!result.ok() || !result.hasSignature(expected)) {
            // The empty source marks the row as dropped. Nothing sets it again, so one failed call
            // out of three is enough to leave the inhibitor out, even if the other two succeed.
            m_rows[index].source.clear(); // left out
            // Only the first failure is kept, and later ones are not logged either, as failureText
            // is then not called. -ENOENT is passed over because the inhibitor has merely ended.
            if (result.status != -ENOENT && m_error.isEmpty())
                m_error = failureText(QStringLiteral("gnome-session"), method, result, expected);
        }
        if (--m_left == 0)
            finish();
    }

private:
    void finish()
    {
        InhibitorSourceAnswer answer{LinuxInhibitors::gnomeSource, {}, m_error};
        for (Inhibitor& row : m_rows) {
            if (row.source.isEmpty())
                continue;
            row.isOurs = row.who == m_round->identity().applicationId;
            answer.inhibitors.append(printable(std::move(row)));
        }
        m_round->answer(std::move(answer));
    }

    std::shared_ptr<Round> m_round;
    QList<Inhibitor> m_rows;
    // Replies still due, over all rows together.
    int m_left;
    QString m_error;
};

void readGnomeInhibitor(const QDBusConnection& bus, const std::shared_ptr<GnomeInhibitorReads>& reads,
                        int index, const QString& path)
{
    // The three calls go out without waiting for each other; the shared reads object lives until
    // the last callback is gone.
    const dbus::Target inhibitor{gnomeSessionManager.service, path, gnomeInhibitorInterface};
    dbus::callAsync(bus, inhibitor, QStringLiteral("GetAppId"), {},
                    [reads, index](const dbus::CallResult& result) {
                        // The row is filled before read(), because the last read() moves the rows
                        // into the answer. A value stored from a failed call does no harm, as
                        // read() then drops the row.
                        reads->row(index).who = result.firstArgument().toString();
                        reads->read(index, QStringLiteral("GetAppId"), result, "s");
                    });
    dbus::callAsync(bus, inhibitor, QStringLiteral("GetReason"), {},
                    [reads, index](const dbus::CallResult& result) {
                        reads->row(index).why = result.firstArgument().toString();
                        reads->read(index, QStringLiteral("GetReason"), result, "s");
                    });
    dbus::callAsync(
        bus, inhibitor, QStringLiteral("GetFlags"), {}, [reads, index](const dbus::CallResult& result) {
            reads->row(index).what = LinuxInhibitors::gnomeFlagsText(result.firstArgument().toUInt());
            reads->read(index, QStringLiteral("GetFlags"), result, "u");
        });
}

void listGnome(const QDBusConnection& bus, const std::shared_ptr<Round>& round)
{
    callList<QString>(
        bus, round,
        {LinuxInhibitors::gnomeSource, QStringLiteral("gnome-session"), gnomeSessionManager,
         QStringLiteral("GetInhibitors"), "ao"},
        [](const QDBusArgument& entry) {
            QDBusObjectPath path;
            entry >> path;
            return path.path();
        },
        [bus, round](QList<QString> paths) {
            paths.removeIf([](const QString& path) { return !dbus::isValidObjectPath(path); });
            if (paths.isEmpty()) {
                round->answer({LinuxInhibitors::gnomeSource, {}, {}});
                return;
            }
            const auto reads = std::make_shared<GnomeInhibitorReads>(round, int(paths.size()));
            for (int i = 0; i < paths.size(); ++i)
                readGnomeInhibitor(bus, reads, i, paths[i]);
        });
}

// PowerDevil names who and why only; what it holds is a policy it does not list per inhibition.
void listKde(const QDBusConnection& bus, const std::shared_ptr<Round>& round)
{
    listRows(bus, round,
             {LinuxInhibitors::kdeSource, QStringLiteral("PowerDevil"), kdePolicyAgent,
              QStringLiteral("ListInhibitions"), "a(ss)"},
             [self = round->identity()](const QDBusArgument& entry) {
                 Inhibitor inhibitor;
                 inhibitor.mode = QStringLiteral("block");
                 entry.beginStructure();
                 entry >> inhibitor.who >> inhibitor.why;
                 entry.endStructure();
                 inhibitor.isOurs =
                     inhibitor.who == self.applicationId || inhibitor.who == self.applicationName;
                 // KDE's portal hands PowerDevil no name for a program outside a sandbox;
                 // ours is known by the reason it gave ("Stayvane: …").
                 if (inhibitor.who.isEmpty() &&
                     (inhibitor.why.startsWith(self.applicationName + QLatin1Char(':')) ||
                      inhibitor.why.startsWith(self.applicationName + QLatin1Char(' ')))) {
                     inhibitor.who = self.applicationName;
                     inhibitor.isOurs = true;
                 }
                 return inhibitor;
             });
}

} // namespace

LinuxInhibitors::LinuxInhibitors(QDBusConnection systemBus, QDBusConnection sessionBus, QString applicationId,
                                 QString applicationName)
    : m_systemBus(std::move(systemBus)),
      m_sessionBus(std::move(sessionBus)), m_identity{std::move(applicationId), std::move(applicationName),
                                                      uint32_t(::getpid())}
{}

// Words follow the table's order, and bits outside the table are ignored. For example, 12 is 4 + 8
// and gives "sleep:idle", 13 gives "logout:sleep:idle", and 0 gives an empty string.
QString LinuxInhibitors::gnomeFlagsText(uint flags)
{
    static const std::pair<uint, const char*> words[] = {
        {1, "logout"}, {2, "switch-user"}, {4, "sleep"}, {8, "idle"}, {16, "automount"},
    };
    QStringList what;
    for (const auto& [flag, word] : words) {
        if (flags & flag)
            what << QLatin1String(word);
    }
    return what.join(QLatin1Char(':'));
}

// The session bus's names first: a desktop service that is not running is not asked (asking
// would start it where it can be activated).
void LinuxInhibitors::listInhibitors(ListingHandler update)
{
    auto round = std::make_shared<Round>(m_identity, std::move(update));
    // Copies for the callback to capture instead of this, so the reply may arrive after the
    // LinuxInhibitors object is gone. A copied QDBusConnection refers to the same connection.
    const QDBusConnection systemBus = m_systemBus;
    const QDBusConnection sessionBus = m_sessionBus;
    dbus::callAsync(sessionBus, busDaemon, QStringLiteral("ListNames"), {},
                    [round, systemBus, sessionBus](const dbus::CallResult& result) {
                        // If the names cannot be read, the list is empty and the round goes on
                        // with logind alone, without reporting an error.
                        const QStringList names = result.ok() && result.hasSignature("as")
                                                      ? result.firstArgument().toStringList()
                                                      : QStringList();
                        // logind needs no presence check here: it is reached over the system bus,
                        // while these names are the session bus's.
                        QStringList sources{logindSource};
                        // Each presence flag is worked out once and used twice, so the sources
                        // announced are exactly those asked. A source announced but not asked
                        // would leave the listing incomplete for good.
                        const bool gnome = names.contains(gnomeSessionManager.service);
                        const bool kde = names.contains(kdePolicyAgent.service);
                        if (gnome)
                            sources << gnomeSource;
                        if (kde)
                            sources << kdeSource;
                        // Has to come before the calls below, so that every answer is counted
                        // against the full list of sources.
                        round->setSources(sources);
                        listLogind(systemBus, round);
                        if (gnome)
                            listGnome(sessionBus, round);
                        if (kde)
                            listKde(sessionBus, round);
                    });
}

namespace {

QList<SleepSetting> desktopSettings()
{
    const QStringList desktops = currentDesktopNames();
    if (desktops.contains(QLatin1String("GNOME")))
        return gnomeSleepSettings();
    if (desktops.contains(QLatin1String("KDE")))
        return powerDevilSleepSettings();
    return {};
}

} // namespace

void LinuxInhibitors::readSleepSettings(SettingsHandler done)
{
    dbus::callAsync(
        m_systemBus, {logindManager.service, logindManager.path, dbus::propertiesInterface},
        QStringLiteral("GetAll"), {logindManager.interface}, [done](const dbus::CallResult& result) {
            if (!result.ok() || !result.hasSignature("a{sv}")) {
                done(desktopSettings(),
                     QStringLiteral("logind: ") +
                         failureText(QStringLiteral("logind"), QStringLiteral("GetAll"), result, "a{sv}"));
                return;
            }
            const QVariantMap properties = qdbus_cast<QVariantMap>(result.firstArgument());
            QList<SleepSetting> settings = desktopSettings();
            for (const char* key :
                 {"HandleLidSwitch", "HandleLidSwitchExternalPower", "HandleLidSwitchDocked", "IdleAction"}) {
                const QVariant value = properties.value(QLatin1String(key));
                if (value.typeId() == QMetaType::QString)
                    settings.append(
                        {logindSource, QLatin1String(key), printableText(value.toString(), longestName)});
            }
            done(settings, {});
        });
}

} // namespace stayvane
