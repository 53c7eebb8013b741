// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace stayvane {

class NotifyPlatform;

// Posts short user notifications about state changes and failures; muted by the user's
// notifications setting. Nothing is reported back to the callers, except the choice of a
// notification's button.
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
        reminder,  // asks the user something, with a button
        automatic, // an automatic row started or stopped: quiet, no sound
        other
    };
    // One button on a notification and what choosing it does.
    struct Action
    {
        QString key;
        QString label;
        std::function<void()> onChosen;
    };
    static constexpr int maxPostsPerSecond = 3;

    explicit NotificationService(NotifyPlatform& center, QObject* parent = nullptr);
    ~NotificationService() override;

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool value);

    void requestAuthorization();
    void send(const QString& title, const QString& body, Kind kind = Kind::other);
    // A notification with one button: choosing it runs action.onChosen once. The button is
    // forgotten once its notification closes or another of its kind replaces it.
    void sendWithAction(const QString& title, const QString& body, Action action, Kind kind = Kind::reminder);

private:
    struct Message
    {
        QString title;
        QString body;
        std::optional<Action> action;
        bool quiet = false;
    };
    struct Channel
    {
        std::optional<Message> waiting;
        bool isPosting = false; // its identifier is not known yet
        uint shownId = 0;
    };

    void postWaiting();
    void post(Channel& channel);
    void handleActionChosen(uint notificationId, const QString& key);

    NotifyPlatform& m_center;
    bool m_isEnabled = true;
    std::array<Channel, 5> m_channels;
    std::map<uint, Action> m_actions; // by the identifier of the notification showing it
    QElapsedTimer m_clock;
    std::deque<qint64> m_recentPosts; // m_clock times of the posts of the last second
    QTimer m_nextPost;
};

} // namespace stayvane
