#pragma once
// The information library as the probe uses it: one handle per probe, texts in the program's 8-bit
// encoding. The real adapter also smooths over differences between library versions.
#include <memory>
#include <string>

namespace qm {

enum class StreamKind { General = 0, Video = 1, Audio = 2, Text = 3 };

class MediaInfoHandle {
public:
    virtual ~MediaInfoHandle() = default;            // releases the handle
    virtual void Open(const std::string& path) = 0;  // result not examined: unreadable files answer empty texts
    // The value of a parameter as text, empty when absent. "Framerate" and "AspectRatio/String" are
    // answered in the forms the probe relies on (a rate text; N/D) whatever the library's version.
    virtual std::string Get(StreamKind kind, const std::string& parameter) = 0;
    // The same of the stream-th stream of its kind, counted from 0 (the general stream's "AudioCount"
    // and "TextCount" tell how many there are). Stream 0 is what Get answers.
    virtual std::string GetOf(StreamKind kind, int stream, const std::string& parameter) {
        return stream == 0 ? Get(kind, parameter) : std::string();
    }
    // The library's normal (not complete) report.
    virtual std::string Inform() = 0;
    virtual void Close() = 0;
};

class MediaInfoLibrary {
public:
    virtual ~MediaInfoLibrary() = default;
    virtual std::unique_ptr<MediaInfoHandle> New() = 0;
    // MediaInfo_Option with a null handle.
    virtual void Option(const std::string& option, const std::string& value) = 0;
    // Opens the file with a handle of its own and closes it again, so that the first probe does not pay
    // for the library's set-up; nothing is read. The real library only notes the path here and does
    // the work in the background once StartPendingWarmUp is called, so the first window is not kept
    // waiting for it.
    virtual void WarmUp(const std::string& path) {
        std::unique_ptr<MediaInfoHandle> handle = New();
        handle->Open(path);
        handle->Close();
    }
    // The program calls this once its first window is up and idle.
    virtual void StartPendingWarmUp() {}
    // The library's own name for its version ("MediaInfoLib - v24.01"); empty when it cannot be loaded.
    virtual std::string Version() { return {}; }
    // A file's play time in milliseconds (the general stream's "PlayTime"), 0 when unknown. The real
    // library is fed the file through one descriptor of ours: opened by name, it opens a file four
    // times, and a run asks this of every job's source.
    virtual double PlayTimeMs(const std::string& path);
};

// Debian's libmediainfo through its C interface.
std::unique_ptr<MediaInfoLibrary> MakeMediaInfoLibrary();

// "16:9" -> "16/9"; texts already in N/D form and texts that are no ratio stay as they are.
std::string AspectRatioToSlashForm(const std::string& text);

}  // namespace qm
