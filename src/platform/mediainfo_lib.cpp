// The information library through its C interface (Debian's libmediainfo, built with wide-character
// texts). Texts cross the interface as wchar_t; the program's 8-bit text is UTF-8 on POSIX (what
// Qt's local 8-bit encoding is there), so both directions convert UTF-8 explicitly, whatever the
// process locale says.
#include <cstddef>  // the library's header uses size_t without including it

#include <MediaInfoDLL/MediaInfoDLL_Static.h>

#include <clocale>
#include <cwchar>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/mediainfo.h"

namespace qm {
namespace {

// The library turns a wide file name into bytes with the C library's multibyte functions, which follow
// the calling thread's LC_CTYPE. Under a "C" locale every non-ASCII name would fail to open, so the
// library calls run under a UTF-8 ctype locale for this thread only; the process locale is left alone.
class Utf8CtypeScope {
public:
    Utf8CtypeScope() {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8) previous_ = uselocale(utf8);
    }
    ~Utf8CtypeScope() {
        if (previous_) uselocale(previous_);
    }
    Utf8CtypeScope(const Utf8CtypeScope&) = delete;
    Utf8CtypeScope& operator=(const Utf8CtypeScope&) = delete;

private:
    locale_t previous_ = nullptr;
};

constexpr wchar_t kReplacement = 0xFFFD;

// UTF-8 bytes to wide characters; a byte that starts no valid sequence becomes U+FFFD.
std::wstring Widen(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no characters.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        auto cp = static_cast<char32_t>(*text);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Newer library versions answer some parameters only under their current names.
const char* CurrentName(const std::string& parameter) {
    if (parameter == "Framerate") return "FrameRate";
    if (parameter == "PlayTime") return "Duration";
    if (parameter == "AspectRatio/String") return "DisplayAspectRatio/String";
    // and older ones the exact display ratio only under its old name.
    if (parameter == "DisplayAspectRatio") return "AspectRatio";
    return nullptr;
}

// Durations may come as "3000.000"; the preview reads whole milliseconds, so round to digits.
std::string WholeMilliseconds(const std::string& text) {
    size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0) return text;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != dot && (text[i] < '0' || text[i] > '9')) return text;
    }
    std::string whole = text.substr(0, dot);
    if (dot + 1 < text.size() && text[dot + 1] >= '5') {
        // Add one to the decimal digits, carrying leftwards.
        size_t i = whole.size();
        while (i > 0 && whole[i - 1] == '9') whole[--i] = '0';
        if (i == 0) whole.insert(whole.begin(), '1');
        else ++whole[i - 1];
    }
    return whole;
}

// The library's functions, looked up when the library is first used rather than linked: it brings a
// chain of libraries of its own (network, crypto) whose loading would otherwise delay every start before
// the first window shows. Null when the library cannot be loaded: every answer is then empty, as for a
// file the library cannot read.
struct Api {
    decltype(&::MediaInfo_New) New = nullptr;
    decltype(&::MediaInfo_Delete) Delete = nullptr;
    decltype(&::MediaInfo_Open) Open = nullptr;
    decltype(&::MediaInfo_Inform) Inform = nullptr;
    decltype(&::MediaInfo_Close) Close = nullptr;
    decltype(&::MediaInfo_Get) Get = nullptr;
    decltype(&::MediaInfo_Option) Option = nullptr;
    // Feeding the file ourselves; null in a library without them (then PlayTimeMs opens by name).
    decltype(&::MediaInfo_Open_Buffer_Init) BufferInit = nullptr;
    decltype(&::MediaInfo_Open_Buffer_Continue) BufferContinue = nullptr;
    decltype(&::MediaInfo_Open_Buffer_Continue_GoTo_Get) BufferGoTo = nullptr;
    decltype(&::MediaInfo_Open_Buffer_Finalize) BufferFinalize = nullptr;
};

const Api* LoadedApi() {
    static const Api api = [] {
        // The system's library by its soname only: never a copy from the current folder.
        void* lib = dlopen("libmediainfo.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return Api{};
        Api a;
        auto find = [lib](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(lib, name));
            return function != nullptr;
        };
        if (!(find(a.New, "MediaInfo_New") && find(a.Delete, "MediaInfo_Delete") && find(a.Open, "MediaInfo_Open") &&
              find(a.Inform, "MediaInfo_Inform") && find(a.Close, "MediaInfo_Close") && find(a.Get, "MediaInfo_Get") &&
              find(a.Option, "MediaInfo_Option")))
            return Api{};
        if (!(find(a.BufferInit, "MediaInfo_Open_Buffer_Init") &&
              find(a.BufferContinue, "MediaInfo_Open_Buffer_Continue") &&
              find(a.BufferGoTo, "MediaInfo_Open_Buffer_Continue_GoTo_Get") &&
              find(a.BufferFinalize, "MediaInfo_Open_Buffer_Finalize")))
            a.BufferInit = nullptr;
        return a;
    }();
    return api.New ? &api : nullptr;
}

class LibraryHandle final : public MediaInfoHandle {
public:
    LibraryHandle() : api_(LoadedApi()) {
        if (!api_) return;
        Utf8CtypeScope scope;
        handle_ = api_->New();
    }
    ~LibraryHandle() override {
        if (handle_) api_->Delete(handle_);
    }
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;

    void Open(const std::string& path) override {
        if (!handle_) return;
        Utf8CtypeScope scope;
        api_->Open(handle_, Widen(path).c_str());
    }

    // The file read through one descriptor: the library asks for the places it wants to see next.
    // False when the library cannot be fed this way or the file cannot be read.
    bool OpenThroughOneDescriptor(const std::string& path) {
        if (!handle_ || !api_->BufferInit) return false;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return false;
        }
        Utf8CtypeScope scope;
        const auto size = static_cast<MediaInfo_int64u>(st.st_size);
        api_->BufferInit(handle_, size, 0);
        std::vector<unsigned char> buffer(1 << 16);
        MediaInfo_int64u at = 0;
        constexpr size_t kFinished = 0x08;  // the library has all it wants
        for (;;) {
            const ssize_t n = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
            if (n <= 0) break;
            at += static_cast<MediaInfo_int64u>(n);
            if (api_->BufferContinue(handle_, buffer.data(), static_cast<size_t>(n)) & kFinished) break;
            const MediaInfo_int64u wanted = api_->BufferGoTo(handle_);
            if (wanted != static_cast<MediaInfo_int64u>(-1)) {
                at = wanted;
                api_->BufferInit(handle_, size, wanted);
            }
        }
        api_->BufferFinalize(handle_);
        close(fd);
        return true;
    }

    std::string Get(StreamKind kind, const std::string& parameter) override {
        std::string value = Ask(kind, parameter);
        if (value.empty()) {
            if (const char* current = CurrentName(parameter)) value = Ask(kind, current);
        }
        if (parameter == "AspectRatio/String") return AspectRatioToSlashForm(value);
        if (parameter == "PlayTime") return WholeMilliseconds(value);
        return value;
    }

    std::string GetOf(StreamKind kind, int stream, const std::string& parameter) override {
        if (stream == 0) return Get(kind, parameter);
        return stream > 0 ? Ask(kind, parameter, static_cast<size_t>(stream)) : std::string();
    }

    std::string Inform() override {
        if (!handle_) return {};
        Utf8CtypeScope scope;
        return Narrow(api_->Inform(handle_, 0));
    }

    void Close() override {
        if (!handle_) return;
        Utf8CtypeScope scope;
        api_->Close(handle_);
    }

private:
    std::string Ask(StreamKind kind, const std::string& parameter, size_t stream = 0) {
        if (!handle_) return {};
        Utf8CtypeScope scope;
        // The answer lives in the handle until its next call: copy it at once.
        return Narrow(api_->Get(handle_, static_cast<MediaInfo_stream_C>(kind), stream, Widen(parameter).c_str(),
                                MediaInfo_Info_Text, MediaInfo_Info_Name));
    }

    const Api* api_ = nullptr;
    void* handle_ = nullptr;
};

class Library final : public MediaInfoLibrary {
public:
    double PlayTimeMs(const std::string& path) override {
        LibraryHandle handle;
        if (!handle.OpenThroughOneDescriptor(path)) return MediaInfoLibrary::PlayTimeMs(path);
        const double ms = std::atof(handle.Get(StreamKind::General, "PlayTime").c_str());
        handle.Close();
        return ms;
    }
    ~Library() override {
        if (warmUp_.joinable()) warmUp_.join();
    }
    std::unique_ptr<MediaInfoHandle> New() override { return std::make_unique<LibraryHandle>(); }
    // Loading the library and its parsers' set-up take longer than building the main window, so they
    // wait until that window is up and then run on a thread of their own; a probe on the GUI thread
    // meanwhile uses a handle of its own (the library serves handles on several threads).
    void WarmUp(const std::string& path) override { pending_ = path; }
    void StartPendingWarmUp() override {
        if (!pending_ || warmUp_.joinable()) return;
        warmUp_ = std::thread([this, path = *pending_] { MediaInfoLibrary::WarmUp(path); });
        pending_.reset();
    }
    void Option(const std::string& option, const std::string& value) override {
        const Api* api = LoadedApi();
        if (!api) return;
        Utf8CtypeScope scope;
        api->Option(nullptr, Widen(option).c_str(), Widen(value).c_str());
    }
    std::string Version() override {
        const Api* api = LoadedApi();
        if (!api) return {};
        Utf8CtypeScope scope;
        const wchar_t* text = api->Option(nullptr, L"Info_Version", L"");
        return text ? Narrow(text) : std::string();
    }

private:
    std::optional<std::string> pending_;
    std::thread warmUp_;
};

}  // namespace

double MediaInfoLibrary::PlayTimeMs(const std::string& path) {
    std::unique_ptr<MediaInfoHandle> handle = New();
    handle->Open(path);
    const double ms = std::atof(handle->Get(StreamKind::General, "PlayTime").c_str());
    handle->Close();
    return ms;
}

std::unique_ptr<MediaInfoLibrary> MakeMediaInfoLibrary() { return std::make_unique<Library>(); }

std::string AspectRatioToSlashForm(const std::string& text) {
    // Only a single colon between two pieces is a ratio sign; times (1:02:03) and texts already in
    // N/D form are left alone.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return text;
    if (text.find(':', colon + 1) != std::string::npos || text.find('/') != std::string::npos) return text;
    std::string out = text;
    out[colon] = '/';
    return out;
}

}  // namespace qm
