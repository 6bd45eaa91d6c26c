/*
 * Matches a codec text by its whole lower-cased form, so blanks around a name or a longer text
 * give nullopt.
 */
#include "core/job/codec.h"

#include <algorithm>
#include <cctype>

namespace qm {

std::optional<VideoCodec> CodecFromText(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative char values, so bytes above 127 go through unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "divx") return VideoCodec::DivX;
    if (lower == "xvid") return VideoCodec::XviD;
    if (lower == "x264 (avc)" || lower == "x264" || lower == "avc" || lower == "h264") return VideoCodec::X264;
    return std::nullopt;
}

std::string UnknownCodecMessage(std::string_view text) {
    return "The codec \"" + std::string(text) + "\" is not one of DivX, XviD and x264 (AVC).";
}

}  // namespace qm
