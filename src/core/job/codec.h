#pragma once
// The video codec a codec text names. The codec box can be typed into, so every rule that depends on
// the codec (the window's controls, the encoder options, the muxer) reads the text through here.
#include <optional>
#include <string>
#include <string_view>

namespace qm {

enum class VideoCodec { DivX, XviD, X264 };

// The three item texts ("DivX", "XviD", "x264 (AVC)") and the same words in any case; "x264", "avc"
// and "h264" also name x264. Any other text names no codec.
std::optional<VideoCodec> CodecFromText(std::string_view text);

// What the user is told when the text names no codec.
std::string UnknownCodecMessage(std::string_view text);

}  // namespace qm
