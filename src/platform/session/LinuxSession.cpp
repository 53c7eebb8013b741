// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/LinuxSession.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/OwnedFile.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cerrno>

namespace stayvane {
namespace {

// qGuiApp is a plain cast: a command-line or test process may have only a QCoreApplication.
QGuiApplication* guiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

constexpr qint64 maxEntrySize = 64 * 1024;

// Exec values are quoted arguments; inside the quotes ", `, $ and \ take a backslash,
// a literal % is written %%, and the string escaping of desktop entries then doubles
// every backslash once more.
QString execValue(const QString& path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // This replacement comes last so that it also doubles the backslashes added in the loop: $
    // becomes \$ there and \\$ here, and a backslash in the path ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

// The desktop starts an entry that has a main group and is not Hidden; anything else (an
// empty file a full disk once left behind) starts nothing.
bool startsAtLogin(const QByteArray& entry)
{
    bool inMainGroup = false;
    bool hasMainGroup = false;
    for (QByteArray line : entry.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Another group's header ends the main group, so a Hidden key in an action group, for
            // instance, has no effect; hasMainGroup stays set once it has been seen.
            inMainGroup = line == "[Desktop Entry]";
            hasMainGroup = hasMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        // Spaces around the key and the value are ignored, but case is not: "Hidden = true"
        // matches, "Hidden=True" does not. A commented line has the key "#Hidden" and does not
        // match either.
        if (equals > 0 && line.left(equals).trimmed() == "Hidden" && line.mid(equals + 1).trimmed() == "true")
            return false;
    }
    return hasMainGroup;
}

int statusForFileError(QFileDevice::FileError error)
{
    return error == QFileDevice::PermissionsError ? -EACCES : -EIO;
}

bool isManagedWindow(const QWindow* window)
{
    // The type is compared as a whole, not as a flag: dialogs, popups and tooltips contain the
    // Qt::Window bit too, and a bit test would let them in.
    const Qt::WindowType type = window->type();
    return (type == Qt::Window || type == Qt::Tool) && !(window->flags() & Qt::BypassWindowManagerHint);
}

Display* qtDisplay()
{
    QGuiApplication* application = guiApplication();
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Null without a GUI application or when Qt runs on a platform other than X11; applyPolicy()
    // then does nothing.
    return x11 ? x11->display() : nullptr;
}

} // namespace

LinuxSession::LinuxSession(QString applicationId, QString autostartDirectory, QString executablePath,
                           QObject* parent)
    : QObject(parent), m_applicationId(std::move(applicationId)),
      m_autostartDirectory(std::move(autostartDirectory)), m_executablePath(std::move(executablePath))
{
    // A filter on the application sees the events of windows created later too, so none has to be
    // registered. It is installed only here: the QGuiApplication has to exist before this object,
    // or later Show events go unnoticed.
    if (QGuiApplication* application = guiApplication())
        application->installEventFilter(this);
}

LinuxSession::~LinuxSession() = default;

QString LinuxSession::defaultAutostartDirectory()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative value fails this test and gives way to ~/.config.
    if (!configHome.startsWith(QLatin1Char('/')))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart");
}

QString LinuxSession::loginItemPath() const
{
    return m_autostartDirectory + QLatin1Char('/') + m_applicationId + QStringLiteral(".desktop");
}

std::optional<QByteArray> LinuxSession::desktopEntry(const QString& executablePath)
{
    for (const QChar c : executablePath) {
        // A newline would end the Exec line and turn the rest of the path into further lines of
        // the entry.
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Version=1.0\n"
                                         "Name=Stayvane\n"
                                         "Comment=Keeps the machine awake\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(executablePath));
    // The path went in through a single arg(), which does not scan inserted text again, so a "%1"
    // in the path, by now "%%1", stays as it is.
    return entry.toUtf8();
}

LoginItemStatus LinuxSession::loginItemStatus() const
{
    const ReadResult read = readOwnedFile(loginItemPath(), maxEntrySize, {.followSymlink = true});
    // Without content the error text decides: none means there is simply no entry, while a message
    // means that the entry could not be read.
    if (!read.content)
        return read.error.isEmpty() ? LoginItemStatus::notRegistered : LoginItemStatus::notFound;
    return startsAtLogin(*read.content) ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

int LinuxSession::registerLoginItem(QString& error)
{
    // Built before the disk is touched, so a refused path leaves no new folder behind.
    const std::optional<QByteArray> entry = desktopEntry(m_executablePath);
    if (!entry) {
        error = QStringLiteral("The program's path cannot be written into an autostart entry");
        return -EINVAL;
    }
    if (!QDir().mkpath(m_autostartDirectory)) {
        error = QStringLiteral("Cannot create the folder %1").arg(m_autostartDirectory);
        // mkpath() accepts a folder that is already there, so an existing path at this point is
        // something else, such as a plain file. Every other cause is reported as -EACCES.
        return QFileInfo(m_autostartDirectory).exists() ? -ENOTDIR : -EACCES;
    }
    return writeFileAtomically(loginItemPath(), *entry,
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
                               error);
}

int LinuxSession::unregisterLoginItem(QString& error)
{
    QFile file(loginItemPath());
    // An entry that is already gone counts as success, so the call can be repeated.
    if (!file.exists())
        return 0;
    if (!file.remove()) {
        error = QStringLiteral("Cannot remove %1: %2").arg(loginItemPath(), file.errorString());
        return statusForFileError(file.error());
    }
    return 0;
}

void LinuxSession::setTaskbarListing(TaskbarListing listing)
{
    m_listing = listing;
    if (!guiApplication())
        return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible())
            applyListing(window, true);
    }
}

// Window managers drop _NET_WM_STATE when a window is withdrawn, so the hints are set
// again each time a window is about to be mapped.
bool LinuxSession::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWindowType())
        applyListing(static_cast<QWindow*>(watched), false);
    return QObject::eventFilter(watched, event);
}

void LinuxSession::applyListing(QWindow* window, bool isMapped) const
{
    Display* display = qtDisplay();
    if (!display || !isManagedWindow(window) || !window->handle())
        return;
    const auto xWindow = static_cast<Window>(window->winId());
    const bool skip = m_listing == TaskbarListing::hidden;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom hints[] = {XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                          XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};

    if (isMapped) {
        // A mapped window's state belongs to the window manager: ask it.
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = xWindow;
        message.xclient.message_type = state;
        message.xclient.format = 32;
        message.xclient.data.l[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        message.xclient.data.l[1] = static_cast<long>(hints[0]);
        message.xclient.data.l[2] = static_cast<long>(hints[1]);
        message.xclient.data.l[3] = 1; // source: an application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &message);
        XFlush(display);
        return;
    }

    // Before mapping the property is ours: keep the other states, set or clear these two.
    QList<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, xWindow, state, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const auto* values = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                if (values[i] != hints[0] && values[i] != hints[1])
                    atoms.append(values[i]);
            }
        }
        XFree(data);
    }
    if (skip)
        atoms << hints[0] << hints[1];
    XChangeProperty(display, xWindow, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.constData()),
                    static_cast<int>(atoms.size()));
    XFlush(display);
}

} // namespace stayvane
