#pragma once
// What the benchmarks that make their scratch folders with Qt share: a file written whole, or the
// benchmark ends (a half-made fixture would measure nothing).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

namespace qm::bench {

inline void Write(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
}

}  // namespace qm::bench
