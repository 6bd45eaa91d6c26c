#pragma once
// One run of the picture reader (apps/borders/borders.exe) for "Detect": started without waiting, its
// report lines read as they come, stopped when it stays silent too long. Whatever the reader does (a
// crash on a damaged disc, a hang, nonsense on its output) ends as a result with a message; nothing of
// FFmpeg or libdvdread runs in the program itself.
#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <string>

#include "core/job/border_report.h"

namespace qm_gui {

class BorderReader : public QObject {
    Q_OBJECT
public:
    // `disc`: `arguments` name a DVD title at `where`; else the file `where`. The reader is stopped
    // when it prints nothing for `silenceMs`. Deleting the reader stops its process without waiting for it.
    BorderReader(const QString& tool, const QStringList& arguments, bool disc, std::string where, int silenceMs,
                 QObject* parent = nullptr);
    ~BorderReader() override;
    void Start();

signals:
    // Once, when the process has ended (or could not start).
    void Finished(const qm::BorderSearchResult& result);

private:
    void TakeOutput();
    void Finish(const qm::ReaderEnd& end);

    QProcess* process_;  // outlives the reader when it has to be stopped: see the destructor
    QTimer silence_;
    QString tool_;
    QStringList arguments_;
    bool disc_;
    std::string where_;
    int silenceMs_;
    qm::BorderReport report_;
    QByteArray pending_;  // the start of a line still on its way
    qint64 bytesRead_ = 0;
    bool silent_ = false;   // stopped for its silence
    bool overrun_ = false;  // stopped for printing more than a report
    bool finished_ = false;
};

}  // namespace qm_gui
