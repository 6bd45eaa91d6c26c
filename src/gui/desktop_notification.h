#pragma once
// A notification through the desktop's notification service (org.freedesktop.Notifications on the
// session bus), which shows on desktops where a tray icon does not.
#include <QString>

// Sends one notification; false when no notification service answers (no session bus, no service,
// or no reply in time): the caller then shows it by other means (the tray icon).
bool SendDesktopNotification(const QString& title, const QString& body);
