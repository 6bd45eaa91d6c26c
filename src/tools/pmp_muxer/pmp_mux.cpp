#include "pmp_mux.h"

#include <algorithm>
#include <cstring>

#include "mp3_frames.h"

namespace qm::pmp {
namespace {

using u128 = unsigned __int128;

constexpr uint64_t kMicro = 1'000'000;
constexpr size_t kCopyChunk = 1u << 20;

struct PacketPlan {
  uint32_t audio_bytes = 0;
  uint16_t audio_frames = 0;  // real and silent
  uint16_t silent_frames = 0;
};

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t RoundedDiv(u128 num, u128 den) { return static_cast<uint32_t>((num + den / 2) / den); }

std::string RateText(uint32_t scale, uint32_t rate) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u/%u (%.3f fps)", rate, scale, scale ? double(rate) / double(scale) : 0.0);
  return buf;
}

void CheckVideo(const AviVideo& v, VideoCodec codec, const std::string& name) {
  if (!v.codec) {
    throw MuxError("'" + name + "' holds video of type '" + FourccText(v.fourcc) + "'; this muxer takes " +
                   CodecName(codec) + " only");
  }
  if (*v.codec != codec) {
    throw MuxError("'" + name + "' holds " + CodecName(*v.codec) + " video ('" + FourccText(v.fourcc) +
                   "'); this muxer takes " + CodecName(codec) + " only (" +
                   (*v.codec == VideoCodec::H264 ? "pmp_muxer_avc" : "pmp_muxer") + " takes it)");
  }
  if (v.width == 0 || v.height == 0) throw MuxError("'" + name + "' gives no frame size for its video stream");
  if (v.scale == 0 || v.rate == 0) throw MuxError("'" + name + "' gives no frame rate for its video stream (scale or rate is 0)");
  if (FrameRateTooHigh(v.scale, v.rate)) {
    throw MuxError("the video frame rate " + RateText(v.scale, v.rate) +
                   " is higher than the MP3 frame rate 44100/1152 (38.281 fps): every PMP packet needs an audio "
                   "frame, so the video must be encoded at 38.28 fps or less");
  }
}

void CheckAudio(const Mp3FrameScanner& scan, const std::string& name) {
  const auto& f = scan.Format();
  if (!f) throw MuxError("'" + name + "' holds no MP3 frames");
  if (f->version != 1 || f->sample_rate != kAudioRate) {
    throw MuxError("'" + name + "' is MPEG-" + (f->version == 25 ? std::string("2.5") : std::to_string(f->version)) +
                   " Layer III at " + std::to_string(f->sample_rate) +
                   " Hz; the player takes MPEG-1 Layer III at 44100 Hz only");
  }
}

uint32_t PacketSize(uint32_t video_size, const PacketPlan& p, const std::string& name, uint64_t i) {
  uint64_t size = 1 + 4 + 4 + 4 + 4ull * p.audio_frames + video_size + p.audio_bytes;
  if (size >= (1ull << 31)) throw MuxError("'" + name + "': video frame " + std::to_string(i) + " is too large for a PMP packet");
  return static_cast<uint32_t>(size);
}

}  // namespace

uint64_t AudioFramesBefore(uint64_t video_frame, uint32_t scale, uint32_t rate) {
  u128 num = u128{video_frame} * scale * kAudioRate;
  u128 den = u128{rate} * kAudioFrameSamples;
  return static_cast<uint64_t>((num + den - 1) / den);
}

bool FrameRateTooHigh(uint32_t scale, uint32_t rate) {
  return uint64_t{rate} * kAudioFrameSamples > uint64_t{scale} * kAudioRate;
}

PacketDelays DelaysOf(uint64_t video_frame, uint64_t first_audio_frame, uint64_t audio_frames, uint32_t scale,
                      uint32_t rate) {
  // Times as fractions over 44100 * rate: audio frame j starts at j * 1152 * rate, video frame i at i * scale * 44100.
  u128 den = u128{kAudioRate} * rate;
  u128 audio_at = u128{first_audio_frame} * kAudioFrameSamples * rate;
  u128 video_at = u128{video_frame} * scale * kAudioRate;
  int64_t first = audio_at >= video_at ? RoundedDiv((audio_at - video_at) * kMicro, den) : 0;
  int64_t video_us = RoundedDiv(u128{scale} * kMicro, rate);
  int64_t audio_us = RoundedDiv(u128{kAudioFrameSamples} * kMicro, kAudioRate);
  int64_t last = video_us - first - static_cast<int64_t>(audio_frames > 0 ? audio_frames - 1 : 0) * audio_us;
  PacketDelays d;
  d.first = static_cast<uint32_t>(std::min<int64_t>(first, UINT32_MAX));
  d.last = static_cast<uint32_t>(std::clamp<int64_t>(last, 0, UINT32_MAX));
  return d;
}

MuxReport Mux(const ByteSource& avi, const ByteSource& mp3, VideoCodec codec, ByteSink& out,
              const std::function<void(int)>& progress) {
  MuxReport report;
  AviVideo video = ReadAviVideo(avi, codec);
  CheckVideo(video, codec, avi.Name());
  std::vector<VideoFrame> frames = std::move(video.frames);
  video.frames.clear();
  report.warnings = video.warnings;

  // A player starts decoding at a key frame, so the file starts with one that holds a picture. An
  // empty frame in front stands for a picture the encoder's decoder had not given yet (the pictures
  // after it are late by as much), so it goes without taking time from the sound; a picture that is
  // not a key frame cannot be shown and takes its time with it: the sound is cut by as much, to the
  // nearest MP3 frame (less than one video frame off).
  size_t lead = 0;
  uint64_t lead_pictures = 0;
  while (lead < frames.size() && !(frames[lead].key && frames[lead].size > 0)) {
    if (frames[lead].size > 0) ++lead_pictures;
    ++lead;
  }
  if (lead == frames.size()) throw MuxError("'" + avi.Name() + "' holds no key frame with a picture");
  const uint64_t audio_cut =
      lead_pictures == 0 ? 0
                         : static_cast<uint64_t>((u128{lead_pictures} * video.scale * kAudioRate * 2 +
                                                  u128{video.rate} * kAudioFrameSamples) /
                                                 (u128{video.rate} * kAudioFrameSamples * 2));
  if (lead > 0) {
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(lead));
    std::string note = lead == 1 ? "the first video frame held no key frame with a picture and was left out"
                                 : "the first " + std::to_string(lead) +
                                       " video frames held no key frame with a picture and were left out";
    if (audio_cut > 0) note += "; the sound starts " + std::to_string(audio_cut) + " MP3 frames later to stay in sync";
    report.warnings.push_back(note);
  }
  const uint64_t n_video = frames.size();

  // Pass 1: deal the audio frames out to the packets.
  std::vector<PacketPlan> plan(n_video);
  uint64_t real_audio = 0;
  uint8_t first_header[4];
  {
    Mp3FrameScanner scan(mp3);
    Mp3Frame f;
    uint64_t i = 0;
    uint64_t end = n_video == 1 ? UINT64_MAX : AudioFramesBefore(1, video.scale, video.rate);
    uint64_t cut = 0;
    while (scan.Next(f)) {
      if (real_audio == 0) CheckAudio(scan, mp3.Name());
      if (cut < audio_cut) {
        ++cut;
        continue;
      }
      while (real_audio >= end && i + 1 < n_video) {
        ++i;
        end = i + 1 == n_video ? UINT64_MAX : AudioFramesBefore(i + 1, video.scale, video.rate);
      }
      if (plan[i].audio_frames >= kMaxAudioFramesPerPacket) {
        if (i + 1 < n_video) {
          throw MuxError("the video frame rate " + RateText(video.scale, video.rate) +
                         " is too low: a packet would carry more than 255 audio frames");
        }
        ++report.audio_frames_left_out;
        continue;
      }
      plan[i].audio_frames++;
      plan[i].audio_bytes += f.size;
      ++real_audio;
    }
    CheckAudio(scan, mp3.Name());
    if (real_audio == 0) throw MuxError("'" + mp3.Name() + "' holds no MP3 frames (only a header frame)");
    report.audio_channels = scan.Format()->channels;
    if (report.audio_channels != 2) report.warnings.push_back("the MP3 is mono; the player expects stereo");
    std::memcpy(first_header, scan.FirstHeader(), 4);
    auto first = ParseMp3Header(first_header);
    report.audio_bitrate_kbps = first ? first->bitrate_kbps : 0;
    if (scan.SkippedBytes() > 0) {
      report.warnings.push_back("skipped " + std::to_string(scan.SkippedBytes()) + " bytes of '" + mp3.Name() +
                                "' that are not MP3 frames");
    }
    if (scan.DroppedCutFrame()) report.warnings.push_back("the last MP3 frame is cut short and was left out");
    if (report.audio_frames_left_out > 0) {
      report.warnings.push_back(std::to_string(report.audio_frames_left_out) +
                                " MP3 frames after the end of the video were left out");
    }
  }
  report.audio_frames = real_audio;

  // Packets the audio did not reach carry silent frames, up to where the next video frame is due.
  const std::vector<uint8_t> silence = SilentMp3Frame(first_header);
  {
    uint64_t dealt = 0;
    for (uint64_t i = 0; i < n_video; ++i) {
      uint64_t want = AudioFramesBefore(i + 1, video.scale, video.rate);
      uint64_t have = dealt + plan[i].audio_frames;
      if (have < want) {
        uint64_t add = want - have;
        if (plan[i].audio_frames + add > kMaxAudioFramesPerPacket) {
          throw MuxError("the video frame rate " + RateText(video.scale, video.rate) +
                         " is too low: a packet would carry more than 255 audio frames");
        }
        plan[i].silent_frames = static_cast<uint16_t>(add);
        plan[i].audio_frames = static_cast<uint16_t>(plan[i].audio_frames + add);
        plan[i].audio_bytes += static_cast<uint32_t>(add * silence.size());
        report.silent_frames += add;
      }
      dealt += plan[i].audio_frames;
      report.max_audio_frames = std::max<uint32_t>(report.max_audio_frames, plan[i].audio_frames);
    }
  }
  if (report.silent_frames > 0) {
    report.warnings.push_back("the audio ends before the video: " + std::to_string(report.silent_frames) +
                              " silent MP3 frames were added");
  }

  // Header and index.
  uint8_t header[kPmpHeaderSize];
  const uint32_t fields[14] = {0x6d706d70u /* "pmpm" */, 1, codec == VideoCodec::H264 ? 1u : 0u,
                               static_cast<uint32_t>(n_video), video.width, video.height, video.scale, video.rate,
                               0 /* MP3 */, 1, report.max_audio_frames, kAudioFrameSamples, kAudioRate,
                               report.audio_channels == 2 ? 1u : 0u};
  for (int k = 0; k < 14; ++k) Put32(header + 4 * k, fields[k]);
  out.Write(header, sizeof header);
  uint64_t total = sizeof header;
  {
    std::vector<uint8_t> index;
    index.reserve(64 * 1024);
    for (uint64_t i = 0; i < n_video; ++i) {
      uint32_t size = PacketSize(frames[i].size, plan[i], avi.Name(), i);
      uint8_t word[4];
      Put32(word, (size << 1) | (frames[i].key ? 1u : 0u));
      index.insert(index.end(), word, word + 4);
      if (index.size() >= 64 * 1024) {
        out.Write(index.data(), index.size());
        index.clear();
      }
      total += 4 + uint64_t{size};
      report.key_frames += frames[i].key ? 1 : 0;
    }
    out.Write(index.data(), index.size());
  }

  // Pass 2: the packets. The MP3 is scanned again the same way; a file that changed in between is an error.
  WindowReader video_in(avi);
  Mp3FrameScanner scan(mp3);
  WindowReader& audio_in = scan.Reader();
  uint64_t largest = 0;
  for (const auto& f : frames) largest = std::max<uint64_t>(largest, f.size);
  std::vector<uint8_t> copy(static_cast<size_t>(std::clamp<uint64_t>(largest, 4096, kCopyChunk)));
  std::vector<Mp3Frame> audio(kMaxAudioFramesPerPacket);
  std::vector<uint8_t> head(13 + 4 * kMaxAudioFramesPerPacket);
  uint64_t audio_index = 0;
  for (uint64_t k = 0; k < audio_cut; ++k) {
    if (!scan.Next(audio[0])) throw MuxError("'" + mp3.Name() + "' changed while it was being read");
  }
  int told = -1;
  for (uint64_t i = 0; i < n_video; ++i) {
    if (progress) {
      const int percent = static_cast<int>(i * 100 / n_video);
      if (percent != told) progress(told = percent);
    }
    const PacketPlan& p = plan[i];
    const size_t real = p.audio_frames - p.silent_frames;
    uint64_t bytes = 0;
    for (size_t k = 0; k < real; ++k) {
      if (!scan.Next(audio[k])) throw MuxError("'" + mp3.Name() + "' changed while it was being read");
      bytes += audio[k].size;
    }
    if (bytes + uint64_t{p.silent_frames} * silence.size() != p.audio_bytes) {
      throw MuxError("'" + mp3.Name() + "' changed while it was being read");
    }
    PacketDelays d = DelaysOf(i, audio_index, p.audio_frames, video.scale, video.rate);
    audio_index += p.audio_frames;
    head[0] = static_cast<uint8_t>(p.audio_frames);
    Put32(&head[1], d.first);
    Put32(&head[5], d.last);
    Put32(&head[9], frames[i].size);
    for (size_t k = 0; k < p.audio_frames; ++k) {
      Put32(&head[13 + 4 * k], k < real ? audio[k].size : static_cast<uint32_t>(silence.size()));
    }
    out.Write(head.data(), 13 + 4 * size_t{p.audio_frames});
    for (uint64_t done = 0; done < frames[i].size;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(copy.size(), frames[i].size - done));
      video_in.Read(frames[i].offset + done, copy.data(), n, "a video frame");
      out.Write(copy.data(), n);
      done += n;
    }
    for (size_t k = 0; k < real; ++k) {
      audio_in.Read(audio[k].offset, copy.data(), audio[k].size, "an MP3 frame");
      out.Write(copy.data(), audio[k].size);
    }
    for (size_t k = 0; k < p.silent_frames; ++k) out.Write(silence.data(), silence.size());
  }
  report.video = std::move(video);
  report.video_frames = n_video;
  report.bytes_written = total;
  return report;
}

}  // namespace qm::pmp
