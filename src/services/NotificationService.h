// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <deque>
#include <optional>

namespace stayvane {

class NotifyPlatform;

// Posts short user notifications about state changes and failures; muted by the user's
// notifications setting. Nothing is reported back to the callers.
// A notification replaces the one of its kind still shown, and at most maxPostsPerSecond
// are posted: what is asked for beyond that waits, and only the latest of a kind is posted,
// so a burst of changes shows as the state it ends in. Whatever still waits is posted when
// the service ends.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    enum class Kind
    {
        state, // activated / deactivated
        error,
        other
    };
    static constexpr int maxPostsPerSecond = 3;

    explicit NotificationService(NotifyPlatform& center, QObject* parent = nullptr);
    ~NotificationService() override;

    bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool value);

    void requestAuthorization();
    void send(const QString& title, const QString& body, Kind kind = Kind::other);

private:
    struct Message
    {
        QString title;
        QString body;
    };
    struct Channel
    {
        std::optional<Message> waiting;
        bool isPosting = false; // its identifier is not known yet
        uint shownId = 0;
    };

    void postWaiting();
    void post(Channel& channel);

    NotifyPlatform& m_center;
    bool m_isEnabled = true;
    std::array<Channel, 3> m_channels;
    QElapsedTimer m_clock;
    std::deque<qint64> m_recentPosts; // m_clock times of the posts of the last second
    QTimer m_nextPost;
};

} // namespace stayvane
