// Jobs built through the real main window and run by quillmark-cmd: first with fake tools that record
// their arguments, then with the real tools, checking each PMP file with an independent reader.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtTest>

#include "fakes.h"
#include "../frame_sums.h"
#include "../require_tools.h"
#include "../tool_paths.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"
#include "gui/run/run_window.h"
#include "platform/mediainfo.h"

namespace {

using qm::testing::ToolIn;

const QString kBuild = QStringLiteral(QM_BUILD_DIR);

bool Have(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// Why a run with the real tools cannot be made here: a program not installed, or our tools not built;
// empty when it can.
std::string MissingRealTool(std::initializer_list<const char*> programs) {
    for (const char* program : programs)
        if (!Have(program)) return std::string(program) + " is not installed";
    if (!QFile::exists(ToolIn(kBuild, qm::testing::kMuxerTool)) || !QFile::exists(kBuild + "/quillmark-cmd"))
        return "the tools are not built";
    return {};
}

// Runs a program to its end; returns its exit code (or -1 when it could not start or timed out).
int Run(const QString& program, const QStringList& args, const QString& workDir, QByteArray* out = nullptr,
        int timeoutMs = 600000) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out) *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void WriteScript(const QString& path, const QByteArray& body) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// A fake tool: records its arguments, one per line, into <AppDir>/calls/<name>.log, writes the file
// after the output option, and fails when its input names a file called "broken".
QByteArray FakeTool(const QString& name, const QString& outputOption, const QString& callsDir) {
    return QStringLiteral(
               "log=\"%1/%2.log\"\n"
               "echo \"--- $#\" >> \"$log\"\n"
               "for a in \"$@\"; do echo \"$a\" >> \"$log\"; case \"$a\" in *broken*) fail=1;; esac; done\n"
               "[ -n \"$fail\" ] && exit 3\n"
               "next=0\n"
               "for a in \"$@\"; do\n"
               "  if [ \"$next\" = 1 ]; then [ \"$a\" != /dev/null ] && echo data > \"$a\"; next=0; fi\n"
               "  [ \"$a\" = \"%3\" ] && next=1\n"
               "done\n"
               "exit 0\n")
        .arg(callsDir, name, outputOption)
        .toUtf8();
}

// ffmpeg's PMP reader tries one more packet after the last one of every PMP file and logs "No audio
// packets." and "<file>: Invalid data found when processing input" once each, after every frame was
// read. Those two lines are its end of file; anything else is a real complaint.
QString DecodeComplaints(const QByteArray& output, const QString& file) {
    QString rest;
    int endLines[2] = {0, 0};
    for (const QString& line : QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts)) {
        if (line.contains("] No audio packets.") && endLines[0]++ == 0) continue;
        if (line == file + ": Invalid data found when processing input" && endLines[1]++ == 0) continue;
        rest += line + "\n";
    }
    return rest;
}

QJsonObject Probe(const QString& file) {
    QByteArray out;
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", file});
    p.waitForFinished(120000);
    out = p.readAllStandardOutput();
    return QJsonDocument::fromJson(out).object();
}

QJsonObject StreamOf(const QJsonObject& probe, const QString& type) {
    for (const auto& s : probe["streams"].toArray())
        if (s.toObject()["codec_type"].toString() == type) return s.toObject();
    return {};
}

// Runs the scan batches for real (the DVD window waits for them) but only records what else the
// program hands to the shell, so the test runs the queue itself and waits for it.
class ScanningShell : public FakeShell {
public:
    explicit ScanningShell(const std::string& appDir)
        : real_(qm::MakePlatformShell(appDir + "quillmark-cmd", appDir + "logs")) {}
    bool RunBatchAndWait(const std::string& path, int timeoutMs) override {
        FakeShell::RunBatchAndWait(path, timeoutMs);
        return real_->RunBatchAndWait(path, timeoutMs);
    }

private:
    std::unique_ptr<qm::Shell> real_;
};

void CheckPmp(const QString& pmp, const char* codec, int width, int height, int frames) {
    const QJsonObject probe = Probe(pmp);
    const QJsonObject v = StreamOf(probe, "video");
    const QJsonObject a = StreamOf(probe, "audio");
    QCOMPARE(v["codec_name"].toString(), QString(codec));
    QCOMPARE(v["width"].toInt(), width);
    QCOMPARE(v["height"].toInt(), height);
    const int read = v["nb_read_frames"].toString().toInt();
    QVERIFY2(qAbs(read - frames) <= 1, qPrintable(QString("%1: %2 frames").arg(pmp).arg(read)));
    QCOMPARE(a["codec_name"].toString(), QString("mp3"));
    QCOMPARE(a["sample_rate"].toString(), QString("44100"));
    QCOMPARE(a["channels"].toInt(), 2);
    QByteArray errors;
    QCOMPARE(Run("ffmpeg", {"-nostdin", "-v", "error", "-i", pmp, "-f", "null", "-"}, QDir::tempPath(), &errors), 0);
    const QString rest = DecodeComplaints(errors, pmp);
    QVERIFY2(rest.isEmpty(), qPrintable(rest));
}

// How many decoded frames of the file's picture differ from the one before (FFmpeg's frame checksums).
int PictureChanges(const QString& file) {
    QByteArray sums;
    if (Run("ffmpeg", {"-nostdin", "-v", "quiet", "-i", file, "-map", "0:v:0", "-f", "framemd5", "-"}, QDir::tempPath(),
            &sums) != 0)
        return -1;
    return qm::testing::CountFrameSums(sums.toStdString()).changes;
}

// The PMP file's picture moves as the source's does: a job that decodes only the key frames keeps
// the structure of a good file but shows a still picture.
void CheckPictureMoves(const QString& pmp, const QString& source) {
    const int sourceChanges = PictureChanges(source);
    const int changes = PictureChanges(pmp);
    QVERIFY2(sourceChanges > 0, qPrintable(source));
    QVERIFY2(changes >= sourceChanges - 2,
             qPrintable(QString("%1: %2 changed frames, the source %3").arg(pmp).arg(changes).arg(sourceChanges)));
}

// The moments a PMP file shows a white frame (its frame number over its frame rate) and starts a beep
// (its decoded sound, from the start), as a player shows and plays them.
struct FlashesAndBeeps {
    QVector<double> flashes, beeps;
    double pictureSeconds = 0, soundSeconds = 0;
};

FlashesAndBeeps Measure(const QString& pmp) {
    FlashesAndBeeps m;
    const QJsonObject v = StreamOf(Probe(pmp), "video");
    const QStringList rate = v["r_frame_rate"].toString().split('/');
    const double fps = rate.size() == 2 && rate[1].toDouble() > 0 ? rate[0].toDouble() / rate[1].toDouble() : 0;
    QByteArray out;
    Run("ffmpeg",
        {"-nostdin", "-v", "error", "-i", pmp, "-map", "0:v:0", "-vf",
         "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-", "-f", "null", "-"},
        QDir::tempPath(), &out);
    int frame = 0;
    bool white = false;
    for (const QByteArray& line : out.split('\n')) {
        const int at = line.indexOf("YAVG=");
        if (at < 0) continue;
        const bool now = line.mid(at + 5).toDouble() > 128;
        if (now && !white && fps > 0) m.flashes << frame / fps;
        white = now;
        ++frame;
    }
    m.pictureSeconds = fps > 0 ? frame / fps : 0;
    QProcess p;
    p.start("ffmpeg",
            {"-nostdin", "-v", "error", "-i", pmp, "-map", "0:a:0", "-f", "s16le", "-ac", "1", "-ar", "44100", "-"});
    p.waitForFinished(120000);
    const QByteArray pcm = p.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    qsizetype loud = -44100;
    for (qsizetype i = 0; i < count; ++i) {
        if (qAbs(int(samples[i])) < 3000) continue;
        if (i - loud > 44100 / 5) m.beeps << double(i) / 44100;
        loud = i;
    }
    m.soundSeconds = double(count) / 44100;
    return m;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pitch of a file's sound where it is one steady tone: zero crossings between the first and the
// last, per second, halved (decoded by ffmpeg, mono at 44.1 kHz). 0 when nothing decodes.
double ToneHz(const QString& file) {
    QProcess p;
    p.start("ffmpeg",
            {"-nostdin", "-v", "error", "-i", file, "-map", "0:a:0", "-f", "s16le", "-ac", "1", "-ar", "44100", "-"});
    p.waitForFinished(120000);
    const QByteArray pcm = p.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    long crossings = 0;
    qsizetype first = 0, last = 0;
    bool below = false, known = false;
    for (qsizetype i = 0; i < pcm.size() / 2; ++i) {
        if (qAbs(int(samples[i])) < 200) continue;  // noise around zero crosses nothing
        if (known && below != (samples[i] < 0)) {
            if (crossings++ == 0) first = i;
            last = i;
        }
        below = samples[i] < 0;
        known = true;
    }
    return crossings < 10 || last <= first ? 0 : (crossings - 1) / 2.0 / (double(last - first) / 44100);
}

// The picture at `seconds` of a file, as grey levels.
QByteArray GreyFrameAt(const QString& file, double seconds) {
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-ss", QString::number(seconds), "-i", file, "-frames:v", "1", "-f",
                       "rawvideo", "-pix_fmt", "gray", "-"});
    p.waitForFinished(120000);
    return p.readAllStandardOutput();
}

// The mean difference of two pictures of one size, in grey levels; -1 when their sizes differ.
double MeanDifference(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty()) return -1;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i) sum += qAbs(int(uchar(a[i])) - int(uchar(b[i])));
    return sum / double(a.size());
}

// Every flash of the picture comes with its beep, to within two frames, from the first to the last.
void CheckFlashesMeetBeeps(const QString& pmp, int expected, double fps) {
    const FlashesAndBeeps m = Measure(pmp);
    QString seen = "flashes";
    for (double t : m.flashes) seen += QString(" %1").arg(t, 0, 'f', 3);
    seen += ", beeps";
    for (double t : m.beeps) seen += QString(" %1").arg(t, 0, 'f', 3);
    QVERIFY2(m.flashes.size() == expected && m.beeps.size() == expected, qPrintable(pmp + ": " + seen));
    for (int i = 0; i < expected; ++i)
        QVERIFY2(qAbs(m.flashes[i] - m.beeps[i]) <= 2 / fps, qPrintable(pmp + ": " + seen));
}

// A player starts at the first packet: it must hold a key frame with a picture.
void CheckFirstPacketIsAKeyFrame(const QString& pmp) {
    QFile f(pmp);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.read(1 << 20);
    auto get32 = [&](qsizetype at) {
        return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
               quint32(quint8(b[at + 3])) << 24;
    };
    QVERIFY(b.size() > 56 + 4);
    const quint32 frames = get32(12);
    QVERIFY2(get32(56) & 1, qPrintable(pmp + ": the first packet is not a key frame"));
    const qsizetype packet = 56 + 4 * qsizetype(frames);
    QVERIFY(b.size() > packet + 13);
    QVERIFY2(get32(packet + 9) > 0, qPrintable(pmp + ": the first packet holds no picture"));
}

class E2eQueue : public QObject {
    Q_OBJECT

private:
    // Lays out an AppDir in a temporary folder: the interpreter and the tools of the build folder
    // (or fake ones), so the queue and its logs stay out of the build folder.
    static void LinkBuildTools(const QString& appDir) {
        QFile::link(kBuild + "/quillmark-cmd", appDir + "/quillmark-cmd");
        QFile::link(kBuild + "/apps", appDir + "/apps");
    }

    // The program as it runs here: the build's interpreter and tools in its AppDir and the real
    // information library; its windows are made by the test (some give it a run window first).
    struct RealToolsApp : TestApp {
        std::unique_ptr<qm::MediaInfoLibrary> library = qm::MakeMediaInfoLibrary();
        RealToolsApp() : TestApp(qm::BatchConventions::Posix(), false) {
            LinkBuildTools(dir.path());
            services.mediaInfo = library.get();
        }
    };

    static void SetCodec(MainWindow* f, const QString& codec) {
        f->ComboBox1->setCurrentText(codec);
        QCOMPARE(f->ComboBox1->currentText(), codec);
    }

    static void AddJob(TestApp& app, const QString& output) {
        MainWindow* f = app.forms.main;
        f->Edit2->setText(output);
        const int before = f->ListBox1->count();
        QTest::mouseClick(f->Button3, Qt::LeftButton);
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(" | ")));
        QCOMPARE(f->ListBox1->count(), before + 1);
    }

    static void OpenSource(TestApp& app, const QString& file) {
        app.dialogs.files.push_back(file);
        QTest::mouseClick(app.forms.main->Button1, Qt::LeftButton);
        QCOMPARE(app.forms.main->Edit1->text(), file);
    }

private slots:
    void queueBuiltInTheWindowRunsEveryJobWithFakeTools() {
        TestApp app(qm::BatchConventions::Posix(), false);
        const QString appDir = app.dir.path();
        QFile::link(kBuild + "/quillmark-cmd", appDir + "/quillmark-cmd");
        const QString calls = appDir + "/calls";
        QDir().mkpath(calls);
        WriteScript(ToolIn(appDir, qm::testing::kMencoderTool), FakeTool("mencoder", "-o", calls));
        WriteScript(ToolIn(appDir, qm::testing::kBeSweetTool), FakeTool("besweet", "-output", calls));
        WriteScript(ToolIn(appDir, qm::testing::kMuxerTool), FakeTool("pmp_muxer", "-o", calls));
        WriteScript(ToolIn(appDir, qm::testing::kAvcMuxerTool), FakeTool("pmp_muxer_avc", "-o", calls));
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        // Three jobs; the middle one's source is broken, so its tools fail and the others go on.
        const QString src = appDir + "/in dir/clip one.avi";
        QDir().mkpath(appDir + "/in dir");
        QFile(src).open(QIODevice::WriteOnly);
        f->Edit1->setText(src);
        f->WidthT->setText("640");
        f->HeightT->setText("480");
        QCOMPARE(f->NewWidthT->text(), QString("368"));
        QDir().mkpath(appDir + "/out");  // Add to Queue wants an output folder that exists
        AddJob(app, appDir + "/out/a.pmp");
        f->Edit1->setText(appDir + "/in dir/broken.avi");
        AddJob(app, appDir + "/out/b.pmp");
        f->Edit1->setText(src);
        SetCodec(f, "x264 (AVC)");
        AddJob(app, appDir + "/out/c.pmp");

        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QCOMPARE(app.shell.opened.size(), size_t(1));
        const QString queue = QString::fromStdString(app.shell.opened.back());
        QCOMPARE(queue, appDir + "/logs/encode.bat");

        QByteArray out;
        QCOMPARE(Run(appDir + "/quillmark-cmd", {queue}, appDir, &out), 0);
        QVERIFY2(out.count("All done") == 2, out.constData());
        QVERIFY2(out.count("Something went wrong during encoding...") == 1, out.constData());
        QVERIFY(QFile::exists(appDir + "/out/a.pmp"));
        QVERIFY(!QFile::exists(appDir + "/out/b.pmp"));
        QVERIFY(QFile::exists(appDir + "/out/c.pmp"));
        // The successful jobs removed their temporary files; the failed one left its first step's.
        QVERIFY(!QFile::exists(appDir + "/out/a_tmp.avi"));
        QVERIFY(!QFile::exists(appDir + "/out/a_tmp.mp3"));
        QVERIFY(!QFile::exists(appDir + "/out/c_tmp.mp3"));
        // Quoted paths with blanks reached the tools whole; the AVC job used the AVC muxer.
        QFile log(calls + "/mencoder.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(src.toUtf8() + "\n"));
        QVERIFY(QFile::exists(calls + "/pmp_muxer_avc.log"));
    }

    void realToolsProducePlayablePmpFiles() {
        if (const std::string why = MissingRealTool({"ffmpeg", "ffprobe", "mencoder"}); !why.empty())
            QM_QTEST_MISSING_TOOL(why);

        RealToolsApp app;
        const QString appDir = app.dir.path();
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        // Sources: three seconds of test picture with a tone, and a small MPEG-4 clip for a stream copy.
        const QString media = appDir + "/media";
        QDir().mkpath(media);
        QCOMPARE(Run("ffmpeg", {"-v",   "error",
                                "-f",   "lavfi",
                                "-i",   "testsrc=size=640x480:rate=25",
                                "-f",   "lavfi",
                                "-i",   "sine=frequency=440:sample_rate=48000",
                                "-t",   "3",
                                "-c:v", "mpeg4",
                                "-q:v", "5",
                                "-c:a", "libmp3lame",
                                "-ac",  "2",
                                "-y",   media + "/clip.avi"},
                     appDir),
                 0);
        QCOMPARE(Run("ffmpeg", {"-v",   "error",
                                "-f",   "lavfi",
                                "-i",   "testsrc=size=480x272:rate=25",
                                "-f",   "lavfi",
                                "-i",   "sine=frequency=660:sample_rate=44100",
                                "-t",   "3",
                                "-c:v", "mpeg4",
                                "-q:v", "5",
                                "-c:a", "libmp3lame",
                                "-ac",  "2",
                                "-y",   media + "/small.avi"},
                     appDir),
                 0);
        const QString out = appDir + "/out";
        QDir().mkpath(out);

        // DivX in two passes with the BeSweet-style audio encoder (the first-start choice).
        OpenSource(app, media + "/clip.avi");
        QCOMPARE(f->WidthT->text(), QString("640"));
        QCOMPARE(f->NewWidthT->text(), QString("368"));
        QVERIFY(f->RadioButton6->isChecked());
        app.dialogs.files.push_back(out + "/divx.pmp");
        QTest::mouseClick(f->Button5, Qt::LeftButton);
        QCOMPARE(f->Edit2->text(), out + "/divx.pmp");
        AddJob(app, out + "/divx.pmp");

        // XviD with mencoder's audio.
        SetCodec(f, "XviD");
        QTest::mouseClick(f->RadioButton7, Qt::LeftButton);
        AddJob(app, out + "/xvid.pmp");

        // x264 at constant quality, wide screen.
        SetCodec(f, "x264 (AVC)");
        QTest::mouseClick(f->RadioButton5, Qt::LeftButton);
        QTest::mouseClick(f->RadioButton2, Qt::LeftButton);
        AddJob(app, out + "/x264.pmp");

        // A stream copy of the small source; the codec names the muxer, so it must match the copied stream.
        SetCodec(f, "DivX");
        QTest::mouseClick(f->RadioButton1, Qt::LeftButton);
        OpenSource(app, media + "/small.avi");
        QVERIFY(f->not_rescale->isEnabled());
        QTest::mouseClick(f->not_rescale, Qt::LeftButton);
        QVERIFY(f->not_rescale->isChecked());
        AddJob(app, out + "/copy.pmp");

        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QCOMPARE(app.shell.opened.size(), size_t(1));
        QByteArray log;
        const int rc =
            Run(appDir + "/quillmark-cmd", {QString::fromStdString(app.shell.opened.back())}, appDir, &log, 800000);
        QVERIFY2(rc == 0, log.right(4000).constData());
        QVERIFY2(!log.contains("Something went wrong"), log.right(4000).constData());
        QCOMPARE(log.count("All done"), 4);
        // The clean-up deletes the muxer's report; nothing it deletes is missing.
        QVERIFY2(!log.contains("Could Not Find"), log.right(4000).constData());

        struct Expect {
            const char* file;
            const char* codec;
            int width, height;
        };
        for (const Expect& e : {Expect{"divx", "mpeg4", 368, 272}, Expect{"xvid", "mpeg4", 368, 272},
                                Expect{"x264", "h264", 480, 272}, Expect{"copy", "mpeg4", 480, 272}}) {
            const QString pmp = out + "/" + e.file + ".pmp";
            QVERIFY2(QFile::exists(pmp), qPrintable(pmp));
            QVERIFY(!QFile::exists(out + "/" + e.file + "_tmp.avi"));
            QVERIFY(!QFile::exists(out + "/" + e.file + "_tmp.mp3"));
            QVERIFY(!QFile::exists(pmp + ".log"));
            CheckPmp(pmp, e.codec, e.width, e.height, 75);
            CheckPictureMoves(pmp, media + (QString(e.file) == "copy" ? "/small.avi" : "/clip.avi"));
        }

        // The x264 job plays on the handheld: Main profile, level 3.0 at most, and x264's option string in
        // the stream shows neither 8x8 transforms, nor a B-pyramid, nor weighted P-prediction.
        const QJsonObject avc = StreamOf(Probe(out + "/x264.pmp"), "video");
        QCOMPARE(avc["profile"].toString(), QString("Main"));
        QVERIFY2(avc["level"].toInt() > 0 && avc["level"].toInt() <= 30,
                 qPrintable(QString::number(avc["level"].toInt())));
        QFile pmp(out + "/x264.pmp");
        QVERIFY(pmp.open(QIODevice::ReadOnly));
        const QByteArray bytes = pmp.readAll();
        const qsizetype sei = bytes.indexOf("x264 - core");
        QVERIFY(sei >= 0);
        const QByteArray options = bytes.mid(sei, bytes.indexOf('\0', sei) - sei) + " ";
        for (const char* setting : {" 8x8dct=0 ", " b_pyramid=0 ", " weightp=0 "})
            QVERIFY2(options.contains(setting), options.constData());
    }

    // Sources as phones, screen recorders and downloads make them, each with a job that must play right:
    // H.264 with B-frames and no sound (both audio encoders write silence of the picture's length), a
    // flash/beep H.264 MP4 (its first packet a key frame with a picture), and a flash/beep Matroska
    // whose frame rate varies between 30 and 27 fps, whose picture keeps the length of its sound.
    // A film whose first audio track (440 Hz, a commentary) is not the default and whose second (880 Hz)
    // is: the window lists both with the default chosen, and each audio route puts the default track
    // into the PMP file, or the first where the user chose it.
    void chosenAudioTrackReachesThePmpByEitherRoute() {
        if (const std::string why = MissingRealTool({"ffmpeg", "ffprobe", "mencoder"}); !why.empty())
            QM_QTEST_MISSING_TOOL(why);
        RealToolsApp app;
        const QString appDir = app.dir.path();
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        const QString out = appDir + "/out";
        QDir().mkpath(out);
        for (const QString name : {"film.mkv", "film.mp4"}) {
            // clang-format off
            QCOMPARE(Run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi",
                                    "-i", "sine=frequency=440:sample_rate=48000", "-f", "lavfi", "-i",
                                    "sine=frequency=880:sample_rate=48000", "-t", "2", "-map", "0:v", "-map", "1:a",
                                    "-map", "2:a", "-c:v", "mpeg4", "-c:a", "aac", "-ac", "2", "-disposition:a:0", "0",
                                    "-disposition:a:1", "default", "-metadata:s:a:0", "language=eng",
                                    "-metadata:s:a:1", "language=fra", "-y", out + "/" + name},
                         appDir),
                     0);
            // clang-format on
        }
        f->pass1->setChecked(true);  // one pass is enough to hear the sound
        struct Job {
            const char* source;
            const char* pmp;
            int pick;  // -1: as the window chose
            QRadioButton* route;
            double hz;
        };
        const Job jobs[] = {{"film.mkv", "mkv-default-besweet", -1, f->RadioButton6, 880},
                            {"film.mkv", "mkv-default-mencoder", -1, f->RadioButton7, 880},
                            {"film.mkv", "mkv-first-besweet", 0, f->RadioButton6, 440},
                            {"film.mkv", "mkv-first-mencoder", 0, f->RadioButton7, 440},
                            {"film.mp4", "mp4-default-mencoder", -1, f->RadioButton7, 880},
                            {"film.mp4", "mp4-first-besweet", 0, f->RadioButton6, 440}};
        for (const Job& j : jobs) {
            OpenSource(app, out + "/" + j.source);
            QCOMPARE(f->AudioTrack->count(), 2);
            QCOMPARE(f->AudioTrack->currentIndex(), 1);
            QVERIFY2(f->AudioTrack->currentText().contains("(default)"), qPrintable(f->AudioTrack->currentText()));
            if (j.pick >= 0) f->AudioTrack->setCurrentIndex(j.pick);
            j.route->click();
            AddJob(app, out + "/" + j.pmp + ".pmp");
        }
        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QByteArray log;
        const int rc = Run(appDir + "/quillmark-cmd", {QString::fromStdString(app.shell.opened.back())}, appDir, &log);
        QVERIFY2(rc == 0 && log.count("All done") == int(std::size(jobs)), log.right(4000).constData());
        for (const Job& j : jobs) {
            const QString pmp = out + "/" + j.pmp + ".pmp";
            const double hz = ToneHz(pmp);
            qInfo("%s: %.0f Hz", qPrintable(j.pmp), hz);
            QVERIFY2(qAbs(hz - j.hz) < 20, qPrintable(QString("%1: %2 Hz, %3 Hz expected").arg(pmp).arg(hz).arg(j.hz)));
        }
        // The audio encoder's log names the track it took.
        QVERIFY2(ReadAll(appDir + "/logs/sound.log").contains("source audio track 0 (of 2"),
                 ReadAll(appDir + "/logs/sound.log").constData());
    }

    // A film with two text subtitle tracks, the second "Ça va": the one chosen in the window is burned
    // in, and shows as the same text from a UTF-8 subtitle file does (code page chosen by itself).
    void sourceSubtitleTrackIsBurnedIn() {
        if (const std::string why = MissingRealTool({"ffmpeg", "ffprobe", "mencoder"}); !why.empty())
            QM_QTEST_MISSING_TOOL(why);
        RealToolsApp app;
        const QString appDir = app.dir.path();
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        const QString out = appDir + "/out";
        QDir().mkpath(out);
        const QByteArray cue = "1\r\n00:00:00,000 --> 00:00:02,000\r\n";
        QFile other(out + "/other.srt"), utf8(out + "/utf8.srt");
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write(cue + "XXXXXXXXXXXX\r\n") > 0);
        QVERIFY(utf8.open(QIODevice::WriteOnly) && utf8.write(cue + "\xC3\x87"
                                                                    "a va\r\n") > 0);
        other.close();
        utf8.close();
        QCOMPARE(Run("ffmpeg", {"-v",   "error",
                                "-f",   "lavfi",
                                "-i",   "color=c=gray:size=320x240:rate=25",
                                "-f",   "lavfi",
                                "-i",   "sine=frequency=440",
                                "-i",   out + "/other.srt",
                                "-i",   out + "/utf8.srt",
                                "-t",   "2",
                                "-map", "0:v",
                                "-map", "1:a",
                                "-map", "2",
                                "-map", "3",
                                "-c:v", "mpeg4",
                                "-q:v", "2",
                                "-c:a", "aac",
                                "-c:s", "srt",
                                "-y",   out + "/film.mkv"},
                     appDir),
                 0);
        f->pass1->setChecked(true);
        f->RadioButton7->click();
        f->Edit5->setText("8");
        OpenSource(app, out + "/film.mkv");
        // The track.
        app.messages.answers = {1};
        QTest::mouseClick(f->Button4, Qt::LeftButton);
        QCOMPARE(app.messages.questionButtons.value(0).mid(0, 2), (QStringList{"1: UTF-8 (default)", "2: UTF-8"}));
        app.messages.clear();
        AddJob(app, out + "/track.pmp");
        // The same text from a file.
        app.messages.answers = {2};
        app.dialogs.files.push_back(out + "/utf8.srt");
        QTest::mouseClick(f->Button4, Qt::LeftButton);
        QCOMPARE(f->Edit4->text(), out + "/utf8.srt");
        app.messages.clear();
        AddJob(app, out + "/file.pmp");
        // None.
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        QVERIFY(!f->CheckBox3->isChecked());
        AddJob(app, out + "/none.pmp");

        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QByteArray log;
        const int rc = Run(appDir + "/quillmark-cmd", {QString::fromStdString(app.shell.opened.back())}, appDir, &log);
        QVERIFY2(rc == 0 && log.count("All done") == 3, log.right(4000).constData());
        const QByteArray track = GreyFrameAt(out + "/track.pmp", 1), file = GreyFrameAt(out + "/file.pmp", 1),
                         none = GreyFrameAt(out + "/none.pmp", 1);
        const double same = MeanDifference(track, file), text = MeanDifference(track, none);
        qInfo("track vs file %.2f, track vs none %.2f grey levels", same, text);
        QVERIFY2(same >= 0 && same < 0.5, qPrintable(QString::number(same)));
        QVERIFY2(text > 3 * same + 0.5, qPrintable(QString::number(text)));
    }

    void sourcesAsPeopleHaveThemPlayInSync() {
        if (const std::string why = MissingRealTool({"ffmpeg", "ffprobe", "mencoder"}); !why.empty())
            QM_QTEST_MISSING_TOOL(why);

        RealToolsApp app;
        const QString appDir = app.dir.path();
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        const QString media = appDir + "/media", out = appDir + "/out";
        QDir().mkpath(media);
        QDir().mkpath(out);
        const QString flash = "geq=lum='if(eq(mod(N\\,%1)\\,%2)\\,235\\,16)':cb=128:cr=128";
        const QString beep =
            "aevalsrc='if(between(mod(t\\,1)\\,%1\\,%2)\\,0.8*sin(2*PI*1000*t)\\,0)|"
            "if(between(mod(t\\,1)\\,%1\\,%2)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=%3";
        QCOMPARE(Run("ffmpeg",
                     {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=3", "-c:v", "libx264",
                      "-y", media + "/picture-only.mp4"},
                     appDir),
                 0);
        QCOMPARE(Run("ffmpeg",
                     {"-v", "error", "-f", "lavfi", "-i", "nullsrc=s=640x360:r=25:d=6," + flash.arg(25).arg(12), "-f",
                      "lavfi", "-i", beep.arg("0.48", "0.52", "6"), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                      "aac", "-y", media + "/flash.mp4"},
                     appDir),
                 0);
        // Every tenth frame of each odd second is missing; the flash frames (the 15th of each second) stay.
        QCOMPARE(Run("ffmpeg", {"-v",        "error",
                                "-f",        "lavfi",
                                "-i",        "nullsrc=s=640x360:r=30:d=8," + flash.arg(30).arg(15),
                                "-f",        "lavfi",
                                "-i",        beep.arg("0.5", "0.54", "8"),
                                "-vf",       "select='lt(mod(t\\,2)\\,1)+not(eq(mod(n\\,10)\\,3))'",
                                "-fps_mode", "vfr",
                                "-c:v",      "libx264",
                                "-pix_fmt",  "yuv420p",
                                "-c:a",      "aac",
                                "-y",        media + "/phone.mkv"},
                     appDir),
                 0);

        OpenSource(app, media + "/picture-only.mp4");
        AddJob(app, out + "/silent-besweet.pmp");  // the first-start audio encoder
        QTest::mouseClick(f->RadioButton7, Qt::LeftButton);
        AddJob(app, out + "/silent-mencoder.pmp");
        OpenSource(app, media + "/flash.mp4");
        AddJob(app, out + "/flash.pmp");  // mencoder's audio
        QTest::mouseClick(f->RadioButton6, Qt::LeftButton);
        OpenSource(app, media + "/phone.mkv");
        AddJob(app, out + "/phone.pmp");  // BeSweet

        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QCOMPARE(app.shell.opened.size(), size_t(1));
        QByteArray log;
        const int rc = Run(appDir + "/quillmark-cmd", {QString::fromStdString(app.shell.opened.back())}, appDir, &log);
        QVERIFY2(rc == 0 && log.count("All done") == 4, log.right(4000).constData());

        for (const char* name : {"silent-besweet", "silent-mencoder"}) {
            const QString pmp = out + "/" + name + ".pmp";
            CheckPmp(pmp, "mpeg4", f->NewWidthT->text().toInt(), 272, 75);
            CheckFirstPacketIsAKeyFrame(pmp);
            const FlashesAndBeeps m = Measure(pmp);
            QVERIFY2(m.beeps.isEmpty(), qPrintable(pmp));
            QVERIFY2(
                qAbs(m.soundSeconds - m.pictureSeconds) <= 0.1,
                qPrintable(
                    QString("%1: %2 s of sound, %3 s of picture").arg(pmp).arg(m.soundSeconds).arg(m.pictureSeconds)));
        }
        CheckFirstPacketIsAKeyFrame(out + "/flash.pmp");
        CheckFlashesMeetBeeps(out + "/flash.pmp", 6, 25);
        CheckFlashesMeetBeeps(out + "/phone.pmp", 8, 30);
        // The run's own comparison with the source agrees: no finding for any of them.
        for (const auto& [source, pmp] :
             std::vector<std::pair<QString, QString>>{{"picture-only.mp4", "silent-besweet.pmp"},
                                                      {"picture-only.mp4", "silent-mencoder.pmp"},
                                                      {"flash.mp4", "flash.pmp"},
                                                      {"phone.mkv", "phone.pmp"}}) {
            QByteArray said;
            const int status = Run(ToolIn(kBuild, qm::testing::kSyncCheckTool), {media + "/" + source, out + "/" + pmp},
                                   appDir, &said);
            QVERIFY2(status == 0, qPrintable(pmp + ": " + said));
        }
        // The picture lasts as long as the source's sound (the muxer's own padding would hide it in the PMP).
        const double sound = StreamOf(Probe(media + "/phone.mkv"), "audio")["duration"].toString().toDouble();
        const double picture = Measure(out + "/phone.pmp").pictureSeconds;
        QVERIFY2(qAbs(picture - (sound > 0 ? sound : 8.0)) <= 0.25,
                 qPrintable(QString("%1 s of picture, %2 s of sound").arg(picture).arg(sound)));
    }

    // A phone clip whose sound starts a second after its picture (an MP4 edit list) and a TV recording whose
    // picture starts half a second after its sound: through either audio route each flash meets its beep.
    void soundAndPictureThatStartApartStayTogether() {
        if (const std::string why = MissingRealTool({"ffmpeg", "ffprobe", "mencoder"}); !why.empty())
            QM_QTEST_MISSING_TOOL(why);

        RealToolsApp app;
        const QString appDir = app.dir.path();
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        const QString media = appDir + "/media", out = appDir + "/out";
        QDir().mkpath(media);
        QDir().mkpath(out);
        // Flashes and beeps at 0.48 s past each second of the source from the first second on; the first
        // half second of the recording's sound has nothing to show.
        const QString beep =
            "aevalsrc='if(between(mod(t+%1\\,1)\\,0.48\\,0.52)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=%2";
        // clang-format off
        QCOMPARE(Run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                "nullsrc=s=640x360:r=25:d=6,geq=lum='if(eq(mod(N\\,25)\\,12)*gte(N\\,25)\\,235\\,16)'"
                                ":cb=128:cr=128",
                                "-itsoffset", "1", "-f", "lavfi", "-i", beep.arg("1", "5"), "-map", "0:v", "-map", "1:a",
                                "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-y", media + "/late sound.mp4"},
                     appDir),
                 0);
        // clang-format on
        // clang-format off
        QCOMPARE(Run("ffmpeg", {"-v", "error", "-itsoffset", "0.52", "-f", "lavfi", "-i",
                                "nullsrc=s=720x576:r=25:d=5.52,geq=lum='if(eq(mod(N\\,25)\\,24)\\,235\\,16)':cb=128:cr=128",
                                "-f", "lavfi", "-i", beep.arg("0", "6"), "-map", "0:v", "-map", "1:a", "-c:v", "mpeg2video",
                                "-b:v", "3M", "-c:a", "mp2", "-f", "mpegts", "-y", media + "/recording.ts"},
                     appDir),
                 0);
        // clang-format on
        for (const char* source : {"late sound.mp4", "recording.ts"}) {
            OpenSource(app, media + "/" + source);
            QTest::mouseClick(f->RadioButton6, Qt::LeftButton);
            AddJob(app, out + "/" + QString(source).section('.', 0, 0) + " besweet.pmp");
            QTest::mouseClick(f->RadioButton7, Qt::LeftButton);
            AddJob(app, out + "/" + QString(source).section('.', 0, 0) + " mencoder.pmp");
        }
        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QCOMPARE(app.shell.opened.size(), size_t(1));
        QByteArray log;
        const int rc = Run(appDir + "/quillmark-cmd", {QString::fromStdString(app.shell.opened.back())}, appDir, &log);
        QVERIFY2(rc == 0 && log.count("All done") == 4, log.right(4000).constData());
        for (const char* name :
             {"late sound besweet", "late sound mencoder", "recording besweet", "recording mencoder"})
            CheckFlashesMeetBeeps(out + "/" + name + ".pmp", 5, 25);
    }

    // The preview of an H.264 clip with a key frame every ten seconds plays the ten seconds asked for from
    // the time asked for (mencoder's own seek would start at the next key frame), with its sound.
    void previewOfAnH264ClipStartsWhereAsked() {
        if (const std::string why = MissingRealTool({"ffmpeg", "ffprobe", "mencoder"}); !why.empty())
            QM_QTEST_MISSING_TOOL(why);

        RealToolsApp app;
        const QString appDir = app.dir.path();
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        const QString source = appDir + "/phone.mp4";
        // clang-format off
        QCOMPARE(Run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                "testsrc=s=640x360:r=25:d=30,geq=lum='if(eq(mod(N\\,25)\\,12)\\,235\\,lum(X\\,Y)/4)'"
                                ":cb=128:cr=128",
                                "-f", "lavfi", "-i",
                                "aevalsrc='if(between(mod(t\\,1)\\,0.48\\,0.52)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=30",
                                "-c:v", "libx264", "-g", "250", "-x264-params", "scenecut=0", "-pix_fmt", "yuv420p",
                                "-c:a", "aac", "-y", source},
                     appDir),
                 0);
        // clang-format on
        OpenSource(app, source);
        f->Edit2->setText(appDir + "/out.pmp");
        QTest::mouseClick(f->Preview, Qt::LeftButton);
        PreviewWindow* preview = app.forms.preview;
        QCOMPARE(preview->PrStartAt->text(), QString("00:00:15"));
        QCOMPARE(preview->PrDuration->text(), QString("00:00:10"));
        QTest::mouseClick(preview->PDJXPButton1, Qt::LeftButton);
        QCOMPARE(app.shell.opened.size(), size_t(1));

        // The player stand-in keeps a copy of what it was given.
        const QString player = appDir + "/player.sh";
        WriteScript(player, QStringLiteral("cp \"$1\" \"%1/played.avi\"\n").arg(appDir).toUtf8());
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLMARK_OPENER", player);
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(appDir);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(appDir + "/quillmark-cmd", {QString::fromStdString(app.shell.opened.back())});
        QVERIFY(run.waitForFinished(300000));
        const QByteArray log = run.readAll();
        QVERIFY2(run.exitCode() == 0, log.right(3000).constData());

        const QString played = appDir + "/played.avi";
        const FlashesAndBeeps m = Measure(played);
        QVERIFY2(qAbs(m.pictureSeconds - 10) <= 0.05, qPrintable(QString::number(m.pictureSeconds)));
        // The flash of 0:15.48 is the preview's at 0.48 s; each flash has its beep.
        QVERIFY2(!m.flashes.isEmpty() && qAbs(m.flashes[0] - 0.48) <= 0.041,
                 qPrintable(QString::number(m.flashes.value(0))));
        CheckFlashesMeetBeeps(played, 10, 25);
    }

    // Run Encoding runs the queue in the run window: two jobs with the real tools, both done, the PMP
    // files valid, and the jobs' progress seen on the way.
    void twoJobsThroughTheRunWindow() {
        if (const std::string why = MissingRealTool({"ffmpeg", "ffprobe", "mencoder"}); !why.empty())
            QM_QTEST_MISSING_TOOL(why);

        RealToolsApp app;
        const QString appDir = app.dir.path();
        RunWindow window(app.services.AppDir, app.services.conv);
        app.services.runner = &window;
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        const QString clip = appDir + "/media/clip.avi";
        QDir().mkpath(appDir + "/media");
        QCOMPARE(Run("bash",
                     {QStringLiteral(QM_SOURCE_DIR) + "/tests/fixtures/make_clip.sh", clip, "640x480", "4", "-c:v",
                      "mpeg4", "-q:v", "5", "-c:a", "libmp3lame", "-ac", "2"},
                     appDir),
                 0);
        const QString out = appDir + "/out";
        QDir().mkpath(out);
        OpenSource(app, clip);
        AddJob(app, out + "/one.pmp");  // DivX in two passes, BeSweet audio
        SetCodec(f, "XviD");
        QTest::mouseClick(f->RadioButton7, Qt::LeftButton);
        AddJob(app, out + "/two.pmp");  // XviD, mencoder audio

        QSet<QString> seen;
        connect(window.model, &QAbstractItemModel::dataChanged, &window, [&] {
            for (int row = 0; row < window.model->rowCount(); ++row)
                seen << window.model->data(window.model->index(row, RunJobModel::ProgressColumn), Qt::DisplayRole)
                            .toString();
        });
        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(" | ")));
        QVERIFY(app.shell.opened.empty());
        QVERIFY(window.Running());
        QElapsedTimer t;
        t.start();
        while (window.Running() && t.elapsed() < 800000) QTest::qWait(50);
        const QString log = window.RunLog->toPlainText();
        QVERIFY2(!window.Running(), qPrintable(log.right(3000)));
        auto cell = [&](int row, int column) {
            return window.model->data(window.model->index(row, column), Qt::DisplayRole).toString();
        };
        QCOMPARE(window.model->rowCount(), 2);
        QCOMPARE(cell(0, RunJobModel::JobColumn), QString("clip.avi → one.pmp"));
        QVERIFY2(cell(0, RunJobModel::StateColumn) == "done" && cell(1, RunJobModel::StateColumn) == "done",
                 qPrintable(log.right(3000)));
        QCOMPARE(window.RunStatus->text(), QString("2 jobs: 2 done"));
        QCOMPARE(window.RunProgress->value(), 100);
        // Progress came from the tools themselves, not only from finished steps.
        bool between = false;
        for (const QString& p : seen) {
            // Only a percent has a sign to cut off (an empty cell has none: chopped would assert).
            if (!p.endsWith('%')) continue;
            if (p.chopped(1).toInt() % 25 != 0) between = true;
        }
        QVERIFY2(between, qPrintable(QStringList(seen.values()).join(" ")));
        CheckPmp(out + "/one.pmp", "mpeg4", 368, 272, 100);
        CheckPmp(out + "/two.pmp", "mpeg4", 368, 272, 100);
        CheckPictureMoves(out + "/one.pmp", clip);
        CheckPictureMoves(out + "/two.pmp", clip);
        for (const char* tmp : {"one_tmp.avi", "one_tmp.mp3", "two_tmp.avi", "two_tmp.mp3"})
            QVERIFY(!QFile::exists(out + "/" + tmp));
        QVERIFY(QFileInfo(window.JobLogFile(0)).size() > 0);
        QVERIFY(window.JobLogFile(0) != window.JobLogFile(1));
    }

    // The run compares each finished file with its source as a viewer would: the same beeps give a job
    // that ends "done"; the sound delayed on purpose (the audio encoder's delay) ends "done with
    // warnings", the offset in its row and its log.
    void soundShiftedOnPurposeIsFoundByTheRunsCheck() {
        if (const std::string why = MissingRealTool({"ffmpeg", "mencoder"}); !why.empty()) QM_QTEST_MISSING_TOOL(why);
        if (!QFile::exists(ToolIn(kBuild, qm::testing::kSyncCheckTool)))
            QM_QTEST_MISSING_TOOL("sync_check is not built");

        RealToolsApp app;
        const QString appDir = app.dir.path();
        RunWindow window(app.services.AppDir, app.services.conv);
        app.services.runner = &window;
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        const QString media = appDir + "/media", out = appDir + "/out";
        QDir().mkpath(media);
        QDir().mkpath(out);
        // Beeps at irregular instants, so that no shift of the sound looks like another.
        QString beeps;
        for (const char* t : {"0.3", "1.1", "1.6", "2.9", "3.4", "4.8", "5.3", "6.6", "7.0", "8.5", "9.2"})
            beeps += QString("%1between(t\\,%2\\,%2+0.1)").arg(beeps.isEmpty() ? "" : "+", t);
        const QString channel = "0.8*sin(2*PI*1000*t)*(" + beeps + ")";
        QCOMPARE(Run("ffmpeg",
                     {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=10", "-f", "lavfi",
                      "-i", "aevalsrc=" + channel + "|" + channel + ":s=48000:d=10", "-c:v", "libx264", "-pix_fmt",
                      "yuv420p", "-c:a", "aac", "-y", media + "/beeps.mp4"},
                     appDir),
                 0);
        OpenSource(app, media + "/beeps.mp4");
        AddJob(app, out + "/in-time.pmp");
        QTest::mouseClick(f->RadioButton6, Qt::LeftButton);  // BeSweet, whose delay shifts the sound
        f->delayT->setText("1000");
        AddJob(app, out + "/delayed.pmp");

        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QVERIFY(window.Running());
        QElapsedTimer t;
        t.start();
        while (window.Running() && t.elapsed() < 600000) QTest::qWait(50);
        const QString log = window.RunLog->toPlainText();
        QVERIFY2(!window.Running(), qPrintable(log.right(3000)));
        auto cell = [&](int row, int column) {
            return window.model->data(window.model->index(row, column), Qt::DisplayRole).toString();
        };
        QVERIFY2(cell(0, RunJobModel::StateColumn) == "done",
                 qPrintable(cell(0, RunJobModel::NoteColumn) + "\n" + log.right(3000)));
        QCOMPARE(cell(1, RunJobModel::StateColumn), QString("done with warnings"));
        const QString note = cell(1, RunJobModel::NoteColumn);
        const QRegularExpression said(
            "^sound (\\d\\.\\d\\d) s late at 0:01; sound (\\d\\.\\d\\d) s late at 0:05; "
            "sound (\\d\\.\\d\\d) s late at 0:09$");
        const QRegularExpressionMatch m = said.match(note);
        QVERIFY2(m.hasMatch(), qPrintable(note));
        for (int i = 1; i <= 3; ++i) QVERIFY2(qAbs(m.captured(i).toDouble() - 1.0) <= 0.08, qPrintable(note));
        QCOMPARE(window.RunStatus->text(), QString("2 jobs: 1 done, 1 done with warnings"));
        QFile kept(window.JobLogFile(1));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray jobLog = kept.readAll();
        QVERIFY2(jobLog.contains("Compared with its source:") && jobLog.contains(note.section("; ", 0, 0).toUtf8()),
                 jobLog.right(2000).constData());
    }

    // The preview encodes a fragment, joins it into logs/preview.avi, opens it and deletes it again.
    void previewIsEncodedOpenedAndRemoved() {
        for (const char* tool : {"ffmpeg", "ffprobe", "mencoder"})
            if (!Have(tool)) QM_QTEST_MISSING_TOOL(std::string(tool) + " is not installed");
        if (!QFile::exists(kBuild + "/quillmark-cmd")) QM_QTEST_MISSING_TOOL("the interpreter is not built");

        RealToolsApp app;
        const QString appDir = app.dir.path();
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;

        const QString source = appDir + "/clip.avi";
        QCOMPARE(Run("ffmpeg", {"-v",   "error",
                                "-f",   "lavfi",
                                "-i",   "testsrc=size=640x480:rate=25",
                                "-f",   "lavfi",
                                "-i",   "sine=frequency=440:sample_rate=48000",
                                "-t",   "24",
                                "-c:v", "mpeg4",
                                "-q:v", "8",
                                "-c:a", "libmp3lame",
                                "-ac",  "2",
                                "-y",   source},
                     appDir),
                 0);
        OpenSource(app, source);
        f->Edit2->setText(appDir + "/out.pmp");
        QTest::mouseClick(f->Preview, Qt::LeftButton);
        PreviewWindow* preview = app.forms.preview;
        QCOMPARE(preview->PrStartAt->text(), QString("00:00:12"));
        QCOMPARE(preview->PrDuration->text(), QString("00:00:10"));
        QTest::mouseClick(preview->PDJXPButton1, Qt::LeftButton);
        QCOMPARE(app.shell.opened.size(), size_t(1));

        // The player stand-in measures what it was given before the batch deletes it.
        const QString player = appDir + "/player.sh";
        WriteScript(player, QStringLiteral("ffprobe -v error -count_frames -show_entries stream=codec_name,"
                                           "nb_read_frames -of csv=p=0 \"$1\" > \"%1/played.txt\"\n")
                                .arg(appDir)
                                .toUtf8());
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLMARK_OPENER", player);
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(appDir);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(appDir + "/quillmark-cmd", {QString::fromStdString(app.shell.opened.back())});
        QVERIFY(run.waitForFinished(300000));
        const QByteArray log = run.readAll();
        QVERIFY2(run.exitCode() == 0, log.right(3000).constData());

        QFile played(appDir + "/played.txt");
        QVERIFY2(played.open(QIODevice::ReadOnly), log.right(3000).constData());
        const QStringList streams = QString::fromUtf8(played.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(streams.size(), 2);
        QVERIFY2(streams[0].startsWith("mpeg4,"), qPrintable(streams.join(" | ")));
        QVERIFY2(qAbs(streams[0].section(',', 1).toInt() - 250) <= 1, qPrintable(streams[0]));
        QVERIFY2(streams[1].startsWith("mp3,"), qPrintable(streams.join(" | ")));
        QVERIFY(!QFile::exists(appDir + "/logs/preview.avi"));
        QVERIFY(!QFile::exists(appDir + "/out_tmp.avi"));
        QVERIFY(!QFile::exists(appDir + "/out_tmp.mp3"));
    }

    void dvdTitleScannedQueuedAndEncoded() {
        if (const std::string why = MissingRealTool({"ffmpeg", "ffprobe", "mencoder", "mplayer", "dvdauthor"});
            !why.empty())
            QM_QTEST_MISSING_TOOL(why);

        TestApp app(qm::BatchConventions::Posix(), false);
        const QString appDir = app.dir.path();
        LinkBuildTools(appDir);
        ScanningShell shell(app.services.AppDir);
        app.services.shell = &shell;
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;
        DvdSettingsWindow* d = app.forms.dvdSettings;

        // A disc copied to a folder: one title of three seconds in three chapters, two audio tracks.
        const QString disc = appDir + "/my disc";
        QCOMPARE(Run("bash", {QStringLiteral(QM_SOURCE_DIR) + "/tests/fixtures/make_dvd.sh", disc, "2"}, appDir), 0);

        QTest::mouseClick(f->Mode_DVD, Qt::LeftButton);
        QVERIFY(f->Mode_DVD->isChecked());
        QVERIFY(f->RadioButton7->isChecked());
        QVERIFY(f->RadioButton2->isChecked());
        app.dialogs.folders.push_back(disc);
        QTest::mouseClick(d->PDJXPButton2, Qt::LeftButton);
        QCOMPARE(shell.batchesRun.size(), size_t(1));
        QCOMPARE(d->dvd_title->count(), 1);
        QCOMPARE(d->dvd_chapter_end->count(), 3);
        QCOMPARE(d->dvd_a_stream->count(), 3);  // "default" and the two tracks
        QCOMPARE(f->WidthT->text(), QString("720"));
        QCOMPARE(f->HeightT->text(), QString("576"));

        // The whole title with the second audio track.
        d->dvd_chapter_end->setCurrentText("3");
        d->dvd_a_stream->setCurrentIndex(2);
        QVERIFY(d->dvd_a_stream->currentText().endsWith("aid: 129"));
        QTest::mouseClick(d->PDJXPButton1, Qt::LeftButton);
        QCOMPARE(f->Edit1->text(), "-dvd-device \"" + disc + "\" dvd://1 -chapter 1-3");

        const QString out = appDir + "/out";
        QDir().mkpath(out);
        AddJob(app, out + "/title one.pmp");
        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QCOMPARE(shell.opened.size(), size_t(1));
        QByteArray log;
        const int rc = Run(appDir + "/quillmark-cmd", {QString::fromStdString(shell.opened.back())}, appDir, &log);
        QVERIFY2(rc == 0 && log.contains("All done"), log.right(4000).constData());

        QFile queue(appDir + "/logs/encode.bat");
        QVERIFY(queue.open(QIODevice::ReadOnly));
        QVERIFY(queue.readAll().contains(" -aid 129 -srate 44100"));
        CheckPmp(out + "/title one.pmp", "mpeg4", 480, 272, 75);
        CheckPictureMoves(out + "/title one.pmp", disc + "/VIDEO_TS/VTS_01_1.VOB");
    }
};

}  // namespace

QTEST_MAIN(E2eQueue)
#include "test_e2e_queue.moc"
