// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/KWinScreencast.h"

#include "zkde-screencast-unstable-v1-client-protocol.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <wayland-client.h>

namespace stayvane {
namespace {

constexpr uint32_t virtualOutputsSince = 2;
// The pointer is drawn into the frames, as on a real screen.
constexpr uint32_t pointerEmbedded = ZKDE_SCREENCAST_UNSTABLE_V1_POINTER_EMBEDDED;
constexpr int textBound = 200;

// KWin's text, made fit to show and log.
QString plainText(const char* text)
{
    QString plain = QString::fromUtf8(text ? text : "").left(textBound);
    for (QChar& c : plain) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return plain.trimmed();
}

KWinScreencast::StreamListener* listenerOf(void* data)
{
    return static_cast<KWinScreencast::StreamListener*>(data);
}

const zkde_screencast_stream_unstable_v1_listener streamListener{
    .closed =
        [](void* data, zkde_screencast_stream_unstable_v1*) {
            if (data)
                listenerOf(data)->streamClosed();
        },
    .created =
        [](void* data, zkde_screencast_stream_unstable_v1*, uint32_t node) {
            if (data)
                listenerOf(data)->streamCreated(node);
        },
    .failed =
        [](void* data, zkde_screencast_stream_unstable_v1*, const char* error) {
            if (data)
                listenerOf(data)->streamFailed(plainText(error));
        },
};

} // namespace

const wl_registry_listener KWinScreencast::registryListener{
    .global =
        [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
            static_cast<KWinScreencast*>(data)->handleGlobal(name, interface, version);
        },
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

const wl_callback_listener KWinScreencast::listedListener{
    .done = [](void* data, wl_callback*, uint32_t) { static_cast<KWinScreencast*>(data)->handleListed(); },
};

KWinScreencast::KWinScreencast(const QString& socketName)
{
    const QByteArray socket = socketName.toLocal8Bit();
    m_display = wl_display_connect(socket.isEmpty() ? nullptr : socket.constData());
    if (!m_display) {
        m_state = State::lost;
        m_problem = QStringLiteral("cannot connect to KWin's Wayland display: ") +
                    QString::fromLocal8Bit(strerror(errno));
        return;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // Answered once KWin has sent every global it offers us.
    m_listed = wl_display_sync(m_display);
    wl_callback_add_listener(m_listed, &listedListener, this);
    m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &KWinScreencast::dispatch);
    flush();
}

KWinScreencast::~KWinScreencast()
{
    m_notifier.reset();
    if (!m_display)
        return;
    // Streams still open end with the connection: KWin removes their outputs.
    for (zkde_screencast_stream_unstable_v1* stream : std::as_const(m_closing))
        zkde_screencast_stream_unstable_v1_close(stream);
    if (m_listed)
        wl_callback_destroy(m_listed);
    if (m_screencast)
        zkde_screencast_unstable_v1_destroy(m_screencast);
    wl_registry_destroy(m_registry);
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

void KWinScreencast::dispatch()
{
    if (wl_display_prepare_read(m_display) == 0) {
        // The notifier said the socket is readable: this does not wait.
        if (wl_display_read_events(m_display) < 0) {
            checkConnection();
            return;
        }
    }
    wl_display_dispatch_pending(m_display);
    checkConnection();
    flush();
}

void KWinScreencast::flush()
{
    if (m_display && m_state != State::lost && wl_display_flush(m_display) < 0 && errno != EAGAIN)
        checkConnection();
}

void KWinScreencast::checkConnection()
{
    if (m_state == State::lost)
        return;
    const int error = wl_display_get_error(m_display);
    if (error == 0)
        return;
    m_notifier->setEnabled(false);
    const wl_interface* interface = nullptr;
    uint32_t object = 0;
    const uint32_t code = wl_display_get_protocol_error(m_display, &interface, &object);
    if (error == EPROTO && interface)
        setState(State::lost, QStringLiteral("KWin ended the connection with protocol error %1 on %2")
                                  .arg(code)
                                  .arg(QString::fromLatin1(interface->name)));
    else
        setState(State::lost,
                 QStringLiteral("the connection to KWin ended: ") + QString::fromLocal8Bit(strerror(error)));
}

void KWinScreencast::setState(State state, const QString& problem)
{
    if (m_state == state && m_problem == problem)
        return;
    m_state = state;
    m_problem = problem;
    Q_EMIT stateChanged();
}

void KWinScreencast::handleGlobal(uint32_t name, const char* interface, uint32_t version)
{
    if (m_screencast || std::strcmp(interface, zkde_screencast_unstable_v1_interface.name) != 0)
        return;
    m_screencastVersion = version;
    if (version < virtualOutputsSince)
        return;
    m_screencast = static_cast<zkde_screencast_unstable_v1*>(
        wl_registry_bind(m_registry, name, &zkde_screencast_unstable_v1_interface, virtualOutputsSince));
}

void KWinScreencast::handleListed()
{
    wl_callback_destroy(m_listed);
    m_listed = nullptr;
    if (m_screencast)
        setState(State::offered, QString());
    else if (m_screencastVersion > 0)
        setState(State::notOffered,
                 QStringLiteral("KWin's screencast interface is version %1, which makes no virtual outputs")
                     .arg(m_screencastVersion));
    else
        setState(State::notOffered,
                 QStringLiteral("KWin does not offer its screencast interface to Stayvane (the desktop file "
                                "that starts it must list zkde_screencast_unstable_v1 in "
                                "X-KDE-Wayland-Interfaces)"));
}

zkde_screencast_stream_unstable_v1*
KWinScreencast::streamVirtualOutput(const QString& name, QSize pixels, double scale, StreamListener* listener)
{
    if (m_state != State::offered)
        return nullptr;
    zkde_screencast_stream_unstable_v1* stream = zkde_screencast_unstable_v1_stream_virtual_output(
        m_screencast, name.toUtf8().constData(), pixels.width(), pixels.height(), wl_fixed_from_double(scale),
        pointerEmbedded);
    zkde_screencast_stream_unstable_v1_add_listener(stream, &streamListener, listener);
    flush();
    return stream;
}

void KWinScreencast::closeStream(zkde_screencast_stream_unstable_v1* stream, int delayMs)
{
    if (!stream)
        return;
    zkde_screencast_stream_unstable_v1_set_user_data(stream, nullptr);
    if (delayMs <= 0) {
        zkde_screencast_stream_unstable_v1_close(stream);
        flush();
        return;
    }
    m_closing.insert(stream);
    QTimer::singleShot(delayMs, this, [this, stream] {
        if (!m_closing.remove(stream))
            return;
        zkde_screencast_stream_unstable_v1_close(stream);
        flush();
    });
}

void KWinScreencast::noteRefusal(const QString& why)
{
    if (m_state == State::offered)
        setState(State::refused, QStringLiteral("KWin refuses virtual outputs: ") + why);
}

} // namespace stayvane
