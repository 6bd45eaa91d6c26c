#include "tools/mencoder/dvd_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

namespace qm::mencoder_wrap {
namespace {

// mencoder's default drive when the line names none.
constexpr const char* kDefaultDevice = "/dev/dvd";

// mencoder's names for the audio_format and channels fields of an audio stream's attributes.
const char* FormatName(unsigned format) {
    static const char* const names[] = {"ac3", "unknown", "mpeg1", "mpeg2ext", "lpcm", "unknown", "dts"};
    return format < std::size(names) ? names[format] : "unknown";
}

const char* ChannelsName(unsigned channels) {
    static const char* const names[] = {"mono", "stereo", "unknown", "unknown", "5.1/6.1", "5.1"};
    return channels < std::size(names) ? names[channels] : "unknown";
}

// The stream id mencoder gives the substream: its number plus the base of its kind of audio packet.
int StreamId(unsigned format, int substream) {
    switch (format) {
        case 0: return 128 + substream;  // AC-3
        case 6: return 136 + substream;  // DTS
        case 2:
        case 3: return substream;        // MPEG audio
        case 4: return 160 + substream;  // LPCM
        default: return substream;
    }
}

// libdvdread talks on stderr about every file it looks for; the scan line sends stderr nowhere,
// but a disc that cannot be read is reported by the tool itself.
void Quiet(void*, dvd_logger_level_t, const char*, va_list) {}
const dvd_logger_cb kQuiet = {Quiet};

struct DiscCloser {
    void operator()(dvd_reader_t* d) const { DVDClose(d); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* i) const { ifoClose(i); }
};

struct FileCloser {
    void operator()(dvd_file_t* f) const { DVDCloseFile(f); }
};

// About the first second of a title's picture: its first cell's first sectors. The IFO files do not
// say how the pictures are coded; their MPEG-2 flags do.
constexpr int kSectorsLooked = 512;

bool FirstPicturesInterlaced(dvd_reader_t* disc, int titleSet, const pgc_t* pgc) {
    if (!pgc || pgc->nr_of_cells < 1 || !pgc->cell_playback) return false;
    std::unique_ptr<dvd_file_t, FileCloser> vobs(DVDOpenFile(disc, titleSet, DVD_READ_TITLE_VOBS));
    if (!vobs) return false;
    const cell_playback_t& cell = pgc->cell_playback[0];
    const uint32_t sectors =
        std::min<uint32_t>(kSectorsLooked,
                           cell.last_sector >= cell.first_sector ? cell.last_sector - cell.first_sector + 1 : 0);
    std::string packs(size_t(sectors) * DVD_VIDEO_LB_LEN, '\0');
    const ssize_t read =
        DVDReadBlocks(vobs.get(), int(cell.first_sector), sectors, reinterpret_cast<unsigned char*>(packs.data()));
    if (read <= 0) return false;
    packs.resize(size_t(read) * DVD_VIDEO_LB_LEN);
    return InterlacedPictures(VideoOfPacks(packs));
}

// The facts of the disc, read in this process, with the reason when the disc cannot be read at all.
DvdFacts ReadFacts(const std::string& device, const std::string& titleText, std::string& why) {
    DvdFacts facts;
    std::unique_ptr<dvd_reader_t, DiscCloser> disc(
        DVDOpen2(nullptr, &kQuiet, device.empty() ? kDefaultDevice : device.c_str()));
    if (!disc) {
        why = "no disc, disc image or DVD folder was found there";
        return facts;
    }
    std::unique_ptr<ifo_handle_t, IfoCloser> vmg(ifoOpen(disc.get(), 0));
    if (!vmg || !vmg->tt_srpt) {
        why = "its title table (VIDEO_TS.IFO) cannot be read";
        return facts;
    }
    const tt_srpt_t* titles = vmg->tt_srpt;
    facts.titles = titles->nr_of_srpts;

    const int number = TitleNumber(titleText);
    if (number < 1 || number > titles->nr_of_srpts) return facts;
    const title_info_t& title = titles->title[number - 1];

    std::unique_ptr<ifo_handle_t, IfoCloser> vts(ifoOpen(disc.get(), title.title_set_nr));
    if (!vts || !vts->vtsi_mat) return facts;
    facts.chapters = title.nr_of_ptts;

    // mencoder takes the streams that the program chain numbered like the title within its title
    // set marks as present, in attribute order; the chain tells each one's substream number.
    const pgcit_t* chains = vts->vts_pgcit;
    const int chain = title.vts_ttn - 1;
    if (chains && chain >= 0 && chain < chains->nr_of_pgci_srp && chains->pgci_srp[chain].pgc) {
        const pgc_t* pgc = chains->pgci_srp[chain].pgc;
        for (int i = 0; i < 8; ++i) {
            if (!(pgc->audio_control[i] & 0x8000)) continue;
            const audio_attr_t& attr = vts->vtsi_mat->vts_audio_attr[i];
            std::string language = "unknown";
            if (attr.lang_type == 1) {
                // Two letters as stored; mencoder prints them up to a zero byte.
                const char letters[3] = {char(attr.lang_code >> 8), char(attr.lang_code & 0xff), 0};
                language = letters;
            }
            const int substream = (pgc->audio_control[i] >> 8) & 7;
            facts.audio.push_back({std::to_string(facts.audio.size()), FormatName(attr.audio_format),
                                   ChannelsName(attr.channels), language,
                                   std::to_string(StreamId(attr.audio_format, substream))});
        }
    }

    // The title set's video attributes: 720, 704 or 352 wide, a quarter picture at half height.
    const video_attr_t& video = vts->vtsi_mat->vts_video_attr;
    static const int widths[] = {720, 704, 352, 352};
    const bool pal = video.video_format == 1;
    int height = pal ? 576 : 480;
    if (video.picture_size == 3) height /= 2;
    facts.frameSize = std::make_pair(widths[video.picture_size & 3], height);
    facts.videoFormat = video.mpeg_version == 0 ? "MPEG1" : "MPEG2";
    facts.fps = pal ? "25.000" : "29.970";
    if (video.mpeg_version != 0 && chains && chain >= 0 && chain < chains->nr_of_pgci_srp) {
        facts.interlaced = FirstPicturesInterlaced(disc.get(), title.title_set_nr, chains->pgci_srp[chain].pgc);
    }
    return facts;
}

// The child's report through the pipe: each text as its length, a colon and its bytes, so that no byte
// a damaged disc puts into a language code can break the form; "end" closes a whole report.
void PutText(std::string& out, const std::string& text) { out += std::to_string(text.size()) + ":" + text; }
void PutNumber(std::string& out, const std::optional<int>& n) { PutText(out, n ? std::to_string(*n) : ""); }

std::string Pack(const DvdFacts& f, const std::string& why) {
    std::string out;
    PutText(out, why);
    PutNumber(out, f.titles);
    PutNumber(out, f.chapters);
    PutText(out, std::to_string(f.audio.size()));
    for (const AudioStream& a : f.audio) {
        for (const std::string* t : {&a.index, &a.format, &a.channels, &a.language, &a.aid}) PutText(out, *t);
    }
    PutNumber(out, f.frameSize ? std::optional<int>(f.frameSize->first) : std::nullopt);
    PutNumber(out, f.frameSize ? std::optional<int>(f.frameSize->second) : std::nullopt);
    PutText(out, f.videoFormat);
    PutText(out, f.fps);
    PutText(out, f.interlaced ? "1" : "0");
    PutText(out, "end");
    return out;
}

class Unpacker {
public:
    explicit Unpacker(const std::string& bytes) : bytes_(bytes) {}
    bool Text(std::string& text) {
        const std::size_t colon = bytes_.find(':', at_);
        if (colon == std::string::npos || colon == at_ || colon - at_ > 9) return false;
        std::size_t size = 0;
        for (std::size_t i = at_; i < colon; ++i) {
            if (bytes_[i] < '0' || bytes_[i] > '9') return false;
            size = size * 10 + std::size_t(bytes_[i] - '0');
        }
        if (size > bytes_.size() - colon - 1) return false;
        text = bytes_.substr(colon + 1, size);
        at_ = colon + 1 + size;
        return true;
    }
    bool Number(std::optional<int>& n) {
        std::string text;
        if (!Text(text) || text.size() > 9) return false;
        n.reset();
        if (text.empty()) return true;
        int value = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        n = value;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

bool Unpack(const std::string& bytes, DvdFacts& f, std::string& why) {
    Unpacker in(bytes);
    std::optional<int> streams, width, height;
    if (!in.Text(why) || !in.Number(f.titles) || !in.Number(f.chapters) || !in.Number(streams) || !streams ||
        *streams > 8)
        return false;
    for (int i = 0; i < *streams; ++i) {
        AudioStream a;
        for (std::string* t : {&a.index, &a.format, &a.channels, &a.language, &a.aid}) {
            if (!in.Text(*t)) return false;
        }
        f.audio.push_back(std::move(a));
    }
    std::string interlaced, end;
    if (!in.Number(width) || !in.Number(height) || !in.Text(f.videoFormat) || !in.Text(f.fps) || !in.Text(interlaced) ||
        !in.Text(end) || end != "end" || !in.AtEnd())
        return false;
    f.interlaced = interlaced == "1";
    if (width && height) f.frameSize = std::make_pair(*width, *height);
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

DvdReading ReadDvdApart(const std::string& device, const std::string& titleText) {
    DvdReading reading;
    int fds[2];
    if (pipe(fds) != 0) {
        reading.failure = std::string("the disc reader could not be started: ") + std::strerror(errno);
        return reading;
    }
    const pid_t child = fork();
    if (child < 0) {
        reading.failure = std::string("the disc reader could not be started: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return reading;
    }
    if (child == 0) {
        // A crash here leaves no core file behind; _exit keeps the parent's stdio buffers unwritten.
        close(fds[0]);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::string why;
        const DvdFacts facts = ReadFacts(device, titleText, why);
        _exit(WriteAll(fds[1], Pack(facts, why)) ? 0 : 1);
    }
    close(fds[1]);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, std::size_t(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // Only a reader that ended by itself and handed over a whole report is believed.
    if (WIFSIGNALED(status)) {
        reading.failure =
            std::string("its IFO files are damaged: reading them crashed with ") + strsignal(WTERMSIG(status));
        return reading;
    }
    DvdFacts facts;
    std::string why;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Unpack(bytes, facts, why)) {
        reading.failure = "its IFO files are damaged: reading them failed";
        return reading;
    }
    reading.facts = std::move(facts);
    reading.failure = why;
    return reading;
}

}  // namespace qm::mencoder_wrap
