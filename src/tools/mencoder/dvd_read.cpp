#include "tools/mencoder/dvd_read.h"

#include <cstdarg>
#include <iterator>
#include <memory>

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

}  // namespace

DvdFacts ReadDvd(const std::string& device, const std::string& titleText) {
    DvdFacts facts;
    std::unique_ptr<dvd_reader_t, DiscCloser> disc(
        DVDOpen2(nullptr, &kQuiet, device.empty() ? kDefaultDevice : device.c_str()));
    if (!disc) return facts;
    std::unique_ptr<ifo_handle_t, IfoCloser> vmg(ifoOpen(disc.get(), 0));
    if (!vmg || !vmg->tt_srpt) return facts;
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
    return facts;
}

}  // namespace qm::mencoder_wrap
