// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/LinuxMedia.h"

#include "platform/audio/PulseStreams.h"
#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusProperties.h"
#include "platform/dbus/DBusTypes.h"
#include "platform/log/Logger.h"
#include "platform/text/PrintableText.h"

#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <map>
#include <optional>

namespace stayvane {
namespace {

const QString playerNamePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString playbackStatus = QStringLiteral("PlaybackStatus");
const QString identity = QStringLiteral("Identity");
const dbus::Target busDaemon{QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                             QStringLiteral("org.freedesktop.DBus")};
constexpr std::size_t maxPlayers = 64;

// The bare prefix with nothing behind it is no player, since shortName() would have nothing to
// return.
bool isPlayerName(const QString& name)
{
    return name.startsWith(playerNamePrefix) && name.size() > playerNamePrefix.size();
}

// "firefox" for org.mpris.MediaPlayer2.firefox.instance_1_84.
QString shortName(const QString& busName)
{
    return busName.mid(playerNamePrefix.size()).section(QLatin1Char('.'), 0, 0);
}

// A name a player chose, fit for one line of a label or a log.
QString displayName(const QString& text)
{
    return printableText(text, longestName);
}

// The parent of a process; 0 when it is gone or unreadable.
qint64 parentOf(qint64 process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (comm) state ppid ...": the command may hold spaces and parentheses.
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return 0;
    // Skips the parenthesis and the space behind it, so that field 0 is the state and field 1 the
    // parent. "12 (a) b) S 7 1" leaves "S 7 1" and gives 7; a missing field gives 0.
    return text.mid(end + 2).split(' ').value(1).toLongLong();
}

// Whether process is ancestor itself or was started by it, directly or further down.
bool isProcessOf(qint64 process, qint64 ancestor)
{
    constexpr int deepestTree = 32;
    // Climbs from child to parent. With 300 started by 200 and 200 by 100, asking for ancestor 100
    // looks at 300, 200, 100 and succeeds in the third round. A parent of 0 (unreadable) or 1 ends
    // the climb as no match. The depth limit ends the loop even if processes come and go between
    // the reads.
    for (int depth = 0; process > 1 && depth < deepestTree; ++depth) {
        if (process == ancestor)
            return true;
        process = parentOf(process);
    }
    return false;
}

// Both types are given as D-Bus signatures. This writes a line at each call; takeStatus() and
// takeIdentity() hold back repeats themselves.
void logWrongType(const QString& busName, const QString& property, QLatin1StringView expected,
                  const QString& got)
{
    Logger::shared().error(QStringLiteral("Media player refused: %1 %2 has the wrong type (%3)")
                               .arg(busName, property, dbus::typeMismatch(expected, got)));
}

} // namespace

// Follows the players on the bus and what they said last.
class LinuxMedia::Watch : public QObject
{
    Q_OBJECT
public:
    // The reads of one property of a player.
    struct Reads
    {
        // Counts the values the player signalled: an answer to a Get sent before one of them is stale.
        quint64 signalled = 0;
        // One Get at a time: what asks for another meanwhile is answered by one more after it.
        bool reading = false;
        bool readAgain = false;
    };

    struct Player
    {
        QString owner; // the unique bus name that holds the player's name
        QString identity;
        std::optional<QString> status;
        bool statusRefused = false;
        bool identityRefused = false;
        qint64 processId = 0;
        Reads statusReads;
        Reads identityReads;
    };

    Watch(QDBusConnection bus, std::function<void()> changed)
        : m_bus(std::move(bus)), m_changed(std::move(changed))
    {
        m_bus.connect(busDaemon.service, busDaemon.path, busDaemon.interface,
                      QStringLiteral("NameOwnerChanged"), this, SLOT(nameOwnerChanged(QDBusMessage)));
        m_bus.connect(QString(), mprisPath, dbus::propertiesInterface, QStringLiteral("PropertiesChanged"),
                      this, SLOT(propertiesChanged(QDBusMessage)));
        findPlayers();
    }

    ~Watch() override
    {
        m_bus.disconnect(busDaemon.service, busDaemon.path, busDaemon.interface,
                         QStringLiteral("NameOwnerChanged"), this, SLOT(nameOwnerChanged(QDBusMessage)));
        m_bus.disconnect(QString(), mprisPath, dbus::propertiesInterface, QStringLiteral("PropertiesChanged"),
                         this, SLOT(propertiesChanged(QDBusMessage)));
    }

    // Sorted by bus name, which gives update() the same order each time, so that its list
    // comparison sees real changes only.
    const std::map<QString, Player>& players() const { return m_players; }

private Q_SLOTS:
    void nameOwnerChanged(const QDBusMessage& message)
    {
        if (!dbus::hasSignature(message, QLatin1StringView("sss")))
            return;
        const QString name = message.arguments().value(0).toString();
        const QString newOwner = message.arguments().value(2).toString();
        if (!isPlayerName(name))
            return;
        if (newOwner.isEmpty()) {
            if (!m_players.erase(name))
                return;
            m_changed();
            // A place is free for one that was left out.
            if (std::exchange(m_playersLeftOut, false))
                findPlayers();
        } else {
            appear(name, newOwner);
        }
    }

    // One connection may hold several player names: the change is each one's.
    void propertiesChanged(const QDBusMessage& message)
    {
        for (auto& [name, player] : m_players) {
            if (player.owner != message.service())
                continue;
            const std::optional<dbus::PropertiesChange> change = dbus::readPropertiesChanged(message);
            if (!change) {
                logWrongType(name, QStringLiteral("PropertiesChanged"), QLatin1StringView("sa{sv}as"),
                             message.signature());
                continue;
            }
            takeChange(name, player, *change);
        }
    }

private:
    void takeChange(const QString& name, Player& player, const dbus::PropertiesChange& change)
    {
        const QString& interface = change.interface;
        const QVariantMap& changed = change.changed;
        const QStringList& invalidated = change.invalidated;
        if (interface == playerInterface) {
            if (changed.contains(playbackStatus)) {
                ++player.statusReads.signalled;
                takeStatus(name, player, changed.value(playbackStatus));
                m_changed();
            } else if (invalidated.contains(playbackStatus)) {
                readStatus(name, player);
            }
        } else if (interface == rootInterface) {
            if (changed.contains(identity)) {
                ++player.identityReads.signalled;
                takeIdentity(name, player, changed.value(identity));
                m_changed();
            } else if (invalidated.contains(identity)) {
                readIdentity(name, player);
            }
        }
    }

    void findOwner(const QString& name)
    {
        const QPointer<Watch> self(this);
        dbus::callAsync(m_bus, busDaemon, QStringLiteral("GetNameOwner"), {name},
                        [self, name](const dbus::CallResult& result) {
                            // A name that went meanwhile has no owner; one that came meanwhile is known.
                            if (self && result.ok() && result.hasSignature("s") &&
                                !self->m_players.count(name))
                                self->appear(name, result.firstArgument().toString());
                        });
    }

    void findPlayers()
    {
        const QPointer<Watch> self(this);
        dbus::callAsync(m_bus, busDaemon, QStringLiteral("ListNames"), {},
                        [self](const dbus::CallResult& result) {
                            if (!self || !result.ok() || !result.hasSignature("as"))
                                return;
                            for (const QString& name : result.firstArgument().toStringList())
                                if (isPlayerName(name) && !self->m_players.count(name))
                                    self->findOwner(name);
                        });
    }

    void appear(const QString& name, const QString& owner)
    {
        const auto known = m_players.find(name);
        if (known != m_players.end() && known->second.owner == owner)
            return;
        // Anybody can take player names by the thousand; each costs a few calls and some memory.
        if (known == m_players.end() && m_players.size() >= maxPlayers) {
            if (!std::exchange(m_playersLeftOut, true))
                Logger::shared().info(
                    QStringLiteral("More than %1 media players: the others are not followed")
                        .arg(maxPlayers));
            return;
        }
        Player& player = m_players[name] = Player();
        player.owner = owner;
        readStatus(name, player);
        readIdentity(name, player);
        readProcess(name, player);
        m_changed();
    }

    // Runs done with the player when it is still on the bus under the same owner.
    template <typename Done> void whenStillThere(const QString& name, const QString& owner, Done done)
    {
        // Looked up anew for each answer, because the record may have been erased or replaced
        // since the call was sent.
        const auto found = m_players.find(name);
        if (found != m_players.end() && found->second.owner == owner)
            done(found->second);
    }

    // `take` gets the value, or null when the player did not give it.
    void readProperty(const QString& name, const Player& player, const QString& interface,
                      const QString& property, std::function<void(Player&, const QVariant*)> take)
    {
        const QPointer<Watch> self(this);
        dbus::getProperty(m_bus, {player.owner, mprisPath, interface}, property,
                          [self, name, owner = player.owner, property, take](const dbus::CallResult& result,
                                                                             const QVariant& value) {
                              if (!self)
                                  return;
                              self->whenStillThere(name, owner, [&](Player& current) {
                                  if (!result.ok()) {
                                      Logger::shared().debug(
                                          QStringLiteral("Media player %1 did not give its %2: %3")
                                              .arg(name, property, result.errorText()));
                                      take(current, nullptr);
                                      return;
                                  }
                                  take(current, &value);
                                  self->m_changed();
                              });
                          });
    }

    using Take = void (Watch::*)(const QString& name, Player& player, const QVariant& value);

    // Reads a property the player signals, and takes the answer unless it is stale.
    void readSignalled(const QString& name, Player& player, Reads Player::*reads, const QString& interface,
                       const QString& property, Take take)
    {
        Reads& pending = player.*reads;
        if (std::exchange(pending.reading, true)) {
            pending.readAgain = true;
            return;
        }
        const quint64 signalledBefore = pending.signalled;
        readProperty(name, player, interface, property,
                     [this, name, reads, interface, property, take, signalledBefore](Player& current,
                                                                                     const QVariant* value) {
                         Reads& answered = current.*reads;
                         answered.reading = false;
                         if (value && answered.signalled == signalledBefore)
                             (this->*take)(name, current, *value);
                         if (std::exchange(answered.readAgain, false))
                             readSignalled(name, current, reads, interface, property, take);
                     });
    }

    void readStatus(const QString& name, Player& player)
    {
        readSignalled(name, player, &Player::statusReads, playerInterface, playbackStatus,
                      &Watch::takeStatus);
    }

    void readIdentity(const QString& name, Player& player)
    {
        readSignalled(name, player, &Player::identityReads, rootInterface, identity, &Watch::takeIdentity);
    }

    void readProcess(const QString& name, const Player& player)
    {
        const QPointer<Watch> self(this);
        dbus::callAsync(m_bus, busDaemon, QStringLiteral("GetConnectionUnixProcessID"), {player.owner},
                        [self, name, owner = player.owner](const dbus::CallResult& result) {
                            if (!self || !result.ok() || !result.hasSignature("u"))
                                return;
                            self->whenStillThere(name, owner, [&](Player& current) {
                                current.processId = result.firstArgument().toUInt();
                                self->m_changed();
                            });
                        });
    }

    // A refused value counts as no value; its error line is written once until a good one comes.
    void takeStatus(const QString& name, Player& player, const QVariant& value)
    {
        const std::optional<QString> status = dbus::typedValue<QString>(value, QLatin1StringView("s"));
        // Tested before the flag is updated: the flag still tells whether the previous value was
        // refused, and so whether the error is already logged.
        if (!status && !player.statusRefused)
            logWrongType(name, playbackStatus, QLatin1StringView("s"), dbus::signatureOf(value));
        player.statusRefused = !status;
        // A refused value also clears the former status, so a player that was playing no longer
        // counts as playing.
        player.status = status;
    }

    void takeIdentity(const QString& name, Player& player, const QVariant& value)
    {
        const std::optional<QString> text = dbus::typedValue<QString>(value, QLatin1StringView("s"));
        if (!text && !player.identityRefused)
            logWrongType(name, identity, QLatin1StringView("s"), dbus::signatureOf(value));
        player.identityRefused = !text;
        // An empty identity makes update() show the short bus name.
        player.identity = text ? displayName(*text) : QString();
    }

    QDBusConnection m_bus;
    std::function<void()> m_changed;
    std::map<QString, Player> m_players;
    bool m_playersLeftOut = false;
};

LinuxMedia::LinuxMedia(QDBusConnection sessionBus, std::unique_ptr<PulseStreams> streams)
    : m_bus(std::move(sessionBus)), m_streams(std::move(streams))
{}

LinuxMedia::~LinuxMedia()
{
    stop();
}

void LinuxMedia::start(std::function<void()> changed)
{
    m_changed = std::move(changed);
    if (m_watch || !m_bus.isConnected())
        return;
    m_watch = std::make_unique<Watch>(m_bus, [this] { update(); });
    if (m_streams)
        m_streams->start([this] { update(); });
}

void LinuxMedia::stop()
{
    m_changed = nullptr;
    m_watch.reset();
    if (m_streams)
        m_streams->stop();
    m_players.clear();
}

QList<MediaPlayer> LinuxMedia::players() const
{
    return m_players;
}

void LinuxMedia::update()
{
    // A callback from the sound server that comes when nothing is watched must not build a list.
    if (!m_watch)
        return;
    QList<MediaPlayer> players;
    const QList<PlaybackStream> streams = m_streams ? m_streams->streams() : QList<PlaybackStream>();
    bool anyPlaying = false;
    for (const auto& [name, player] : m_watch->players()) {
        MediaPlayer current;
        current.id = name;
        current.name = player.identity.isEmpty() ? displayName(shortName(name)) : player.identity;
        // An empty optional compares unequal, so an unknown status is not playing, just like
        // "Paused" or "Stopped".
        current.playing = player.status == QLatin1String("Playing");
        if (player.processId > 0) {
            // Two values are needed because allSilent stays true when no stream matches. One
            // silent and one audible stream give hasStream true and allSilent false, so not
            // silent; no stream at all gives hasStream false, so not silent either.
            bool hasStream = false;
            bool allSilent = true;
            for (const PlaybackStream& stream : streams) {
                if (!isProcessOf(stream.processId, player.processId))
                    continue;
                hasStream = true;
                allSilent = allSilent && stream.silent;
            }
            current.silent = hasStream && allSilent;
        }
        anyPlaying = anyPlaying || current.playing;
        players.append(current);
    }
    // A sound server that went away is looked for again once something plays.
    if (anyPlaying && m_streams)
        m_streams->start([this] { update(); });
    // Many callbacks change nothing visible, such as a process id without streams; the handler is
    // spared those.
    if (players == m_players)
        return;
    // Stored before the handler runs, because players() has to return the new list when the
    // handler asks for it.
    m_players = std::move(players);
    if (m_changed)
        m_changed();
}

} // namespace stayvane

#include "LinuxMedia.moc"
