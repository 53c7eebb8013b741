// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/MediaPlaybackWatcher.h"

#include "platform/log/Logger.h"
#include "platform/media/MediaPlatform.h"
#include "platform/text/NameList.h"

#include <QCollator>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace stayvane {
namespace {

QString playingLabel(QStringList names)
{
    names.removeDuplicates();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    if (names.isEmpty())
        return {};
    return nameList(names) +
           (names.size() == 1 ? QStringLiteral(" is playing") : QStringLiteral(" are playing"));
}

} // namespace

MediaPlaybackWatcher::MediaPlaybackWatcher(MediaPlatform& media, std::chrono::milliseconds silentGrace,
                                           QObject* parent)
    : KeepAwakeTrigger(parent), m_media(media), m_silentGrace(silentGrace)
{
    m_silenceTimer.setSingleShot(true);
    m_silenceTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_silenceTimer, &QTimer::timeout, this, &MediaPlaybackWatcher::update);
}

MediaPlaybackWatcher::~MediaPlaybackWatcher()
{
    if (m_enabled)
        m_media.stop();
}

void MediaPlaybackWatcher::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    publish(m_enabled, enabled);
    m_playersChanged.cancel();
    if (enabled)
        m_media.start([this] { m_playersChanged.request(); });
    else
        m_media.stop();
    update();
}

void MediaPlaybackWatcher::update()
{
    QStringList counted;
    std::map<QString, QDeadlineTimer> silenceEnds;
    const QList<MediaPlayer> players = m_enabled ? m_media.players() : QList<MediaPlayer>();
    for (const MediaPlayer& player : players) {
        if (!player.playing)
            continue;
        if (player.silent) {
            const auto known = m_silenceEnds.find(player.id);
            const QDeadlineTimer end =
                known != m_silenceEnds.end() ? known->second : QDeadlineTimer(m_silentGrace);
            silenceEnds.emplace(player.id, end);
            if (end.hasExpired())
                continue;
        }
        counted << player.name;
    }
    m_silenceEnds = std::move(silenceEnds);

    // Wakes up when the next silence stops counting.
    std::optional<QDeadlineTimer> next;
    for (const auto& [id, end] : m_silenceEnds)
        if (!end.hasExpired() && (!next || end < *next))
            next = end;
    if (next)
        m_silenceTimer.start(std::max<qint64>(next->remainingTime(), 0));
    else
        m_silenceTimer.stop();

    const QString label = playingLabel(counted);
    const bool holding = !label.isEmpty();
    if (holding == m_holding && label == m_holdingLabel)
        return;
    if (holding != m_holding)
        Logger::shared().info(holding ? QStringLiteral("Media playback keeps awake: ") + label
                                      : QStringLiteral("Media playback no longer keeps awake"));
    publish(m_holding, holding);
    publish(m_holdingLabel, label);
    Q_EMIT holdingChanged();
}

} // namespace stayvane
