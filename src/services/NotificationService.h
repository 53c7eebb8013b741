// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <optional>

namespace stayvane {

class NotifyPlatform;

// Posts short user notifications about state changes and failures; muted by the user's
// notifications setting. Nothing is reported back to the callers.
// A notification replaces the one of its kind still shown, and at most one is posted per
// minimumInterval: what is asked for meanwhile waits, and only the latest of a kind is
// posted, so a burst of changes shows as the state it ends in.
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
    static constexpr std::chrono::milliseconds minimumInterval{300};

    explicit NotificationService(NotifyPlatform& center, QObject* parent = nullptr);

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

    NotifyPlatform& m_center;
    bool m_isEnabled = true;
    std::array<Channel, 3> m_channels;
    QElapsedTimer m_sinceLastPost;
    QTimer m_nextPost;
};

} // namespace stayvane
