// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/NotificationService.h"

#include "platform/log/Logger.h"
#include "platform/notify/NotifyPlatform.h"

#include <QPointer>

namespace stayvane {

// Passes notifications to the platform through one slot per kind, limited in rate. A send
// overwrites its kind's waiting message and calls postWaiting(), which posts what the limit and
// the slot's state allow; the platform's answer brings the identifier and calls postWaiting()
// again, as does the timer when the limit has blocked a post. Button callbacks are kept by
// notification identifier until they are chosen, closed or replaced.
NotificationService::NotificationService(NotifyPlatform& center, QObject* parent)
    : QObject(parent), m_center(center)
{
    m_clock.start();
    m_nextPost.setSingleShot(true);
    connect(&m_nextPost, &QTimer::timeout, this, &NotificationService::postWaiting);
    m_center.setInteractionHandlers(
        [this](uint notificationId, const QString& key) { handleActionChosen(notificationId, key); },
        [this](uint notificationId) { m_actions.erase(notificationId); });
}

// The last word (deactivated on quit) is not lost to the rate limit.
NotificationService::~NotificationService()
{
    // Both handlers capture this, so they are taken back before anything is torn down.
    m_center.setInteractionHandlers({}, {});
    for (Channel& channel : m_channels) {
        if (channel.waiting)
            post(channel);
    }
}

void NotificationService::setEnabled(bool value)
{
    m_isEnabled = value;
    if (value)
        return;
    for (Channel& channel : m_channels)
        channel.waiting.reset();
}

// The answer is only logged: a refusal neither mutes nor blocks later sends.
void NotificationService::requestAuthorization()
{
    m_center.requestAuthorization([](bool granted, const std::optional<QString>& error) {
        if (error)
            Logger::shared().error(QStringLiteral("Notification auth failed: ") + *error);
        else
            Logger::shared().info(QStringLiteral("Notification auth granted: ") +
                                  (granted ? QStringLiteral("true") : QStringLiteral("false")));
    });
}

void NotificationService::send(const QString& title, const QString& body, Kind kind)
{
    if (!m_isEnabled)
        return;
    m_channels[static_cast<size_t>(kind)].waiting =
        Message{title, body, std::nullopt, kind == Kind::automatic};
    postWaiting();
}

void NotificationService::sendWithAction(const QString& title, const QString& body, Action action, Kind kind)
{
    if (!m_isEnabled)
        return;
    m_channels[static_cast<size_t>(kind)].waiting =
        Message{title, body, std::move(action), kind == Kind::automatic};
    postWaiting();
}

void NotificationService::handleActionChosen(uint notificationId, const QString& key)
{
    const auto found = m_actions.find(notificationId);
    if (found == m_actions.end() || found->second.key != key)
        return;
    // The callback is moved out and its entry erased before it runs, so a repeated choice finds
    // nothing and the callback may itself send notifications that change m_actions.
    const std::function<void()> onChosen = std::move(found->second.onChosen);
    m_actions.erase(found);
    onChosen();
}

void NotificationService::postWaiting()
{
    constexpr qint64 windowMs = 1000;
    for (Channel& channel : m_channels) {
        // A kind whose last post is unanswered is skipped: its shownId is not known yet, and the
        // next post needs it to replace that notification.
        if (!channel.waiting || channel.isPosting)
            continue;
        const qint64 now = m_clock.elapsed();
        while (!m_recentPosts.empty() && now - m_recentPosts.front() >= windowMs)
            m_recentPosts.pop_front();
        // With posts at 0, 200 and 300 ms and now at 450 ms, the limit of 3 is reached and the
        // timer is set to 0 + 1000 - 450 = 550 ms, when the oldest leaves the window. The slots
        // are visited in the order of Kind, so a state change goes before an error.
        if (m_recentPosts.size() >= size_t(maxPostsPerSecond)) {
            if (!m_nextPost.isActive())
                m_nextPost.start(int(m_recentPosts.front() + windowMs - now));
            return;
        }
        m_recentPosts.push_back(now);
        post(channel);
    }
}

void NotificationService::post(Channel& channel)
{
    const Message message = *std::exchange(channel.waiting, std::nullopt);
    channel.isPosting = true;
    QPointer<NotificationService> self(this);
    QList<NotificationAction> actions;
    if (message.action)
        actions.append({message.action->key, message.action->label});
    m_center.post(
        message.title, message.body, channel.shownId, actions, message.quiet,
        [self, &channel, action = message.action](const std::optional<QString>& error, uint notificationId) {
            if (error)
                Logger::shared().error(QStringLiteral("Failed to send notification: ") + *error);
            if (!self)
                return;
            // What this one replaced no longer shows its button.
            self->m_actions.erase(channel.shownId);
            channel.isPosting = false;
            channel.shownId = notificationId;
            if (action && notificationId != 0)
                self->m_actions[notificationId] = *action;
            self->postWaiting();
        });
}

} // namespace stayvane
