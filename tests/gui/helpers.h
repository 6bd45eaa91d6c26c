#pragma once
// Small helpers the window tests share: files in the test folder and the entries of a list.
#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <string>

#include "fakes.h"

// A file's bytes; "<missing>" when it cannot be read, so a missing file never equals an empty one.
inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}
inline QByteArray ReadBytes(const std::string& path) { return ReadBytes(QString::fromStdString(path)); }

// Writes a whole file, making its folder first; a test cannot go on without it.
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The open dialog only accepts a file in an existing folder, so the sources are real (empty) files.
inline QString MakeSource(TestApp& app, const QString& name) {
    WriteBytes(app.path(name), QByteArray());
    return app.path(name);
}

inline QStringList Entries(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}
