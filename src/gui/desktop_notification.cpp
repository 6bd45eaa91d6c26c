#include "gui/desktop_notification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

// A service that hangs must not hold the program for long.
constexpr int kReplyWaitMs = 3000;

}  // namespace

bool SendDesktopNotification(const QString& title, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                       QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // Lets the desktop show the program's own name and icon from its desktop entry.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.quillmark.Quillmark"));
    call << QCoreApplication::applicationName()        // app_name
         << uint(0)                                    // replaces_id: a new notification
         << QStringLiteral("org.quillmark.Quillmark")  // app_icon
         << title << body << QStringList()             // no actions
         << hints << int(-1);                          // the server's own time-out
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyWaitMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}
