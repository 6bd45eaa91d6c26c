#include "core/settings.h"

namespace qm {

MainSettings LoadMainSettings(const ProfileFile& file) {
    const MainSettings d;
    MainSettings s;
    s.Top = file.ReadInteger("Form", "Top", d.Top);
    s.Left = file.ReadInteger("Form", "Left", d.Left);
    s.mediainfo = file.ReadBool("FileOpen", "mediainfo", d.mediainfo);
    s.Aspect = file.ReadInteger("Video", "Aspect", d.Aspect);
    s.codec = file.ReadString("Video", "codec", d.codec);
    s.constBitrate = file.ReadBool("Video", "mode", d.constBitrate);
    s.AR = file.ReadBool("Video", "AR", d.AR);
    s.bitrate = file.ReadString("Video", "bitrate", d.bitrate);
    s.quantizer = file.ReadString("Video", "quantizer", d.quantizer);
    s.crf = file.ReadString("Video", "crf", d.crf);
    s.sharp = file.ReadBool("Video", "sharp", d.sharp);
    s.pass1 = file.ReadBool("Video", "pass1", d.pass1);
    s.vhq = file.ReadBool("Video", "vhq", d.vhq);
    s.vhq_value = file.ReadString("Video", "vhq_value", d.vhq_value);
    s.turbo = file.ReadBool("Video", "turbo", d.turbo);
    s.b_frames_off = file.ReadBool("Video", "b_frames_off", d.b_frames_off);
    s.chroma_me = file.ReadBool("Video", "chroma_me", d.chroma_me);
    s.chroma_opt = file.ReadBool("Video", "chroma_opt", d.chroma_opt);
    s.audioMode = file.ReadInteger("Audio", "mode", d.audioMode);
    s.audioBitrate = file.ReadString("Audio", "bitrate", d.audioBitrate);
    s.hybridgain = file.ReadBool("Audio", "hybridgain", d.hybridgain);
    s.VBR = file.ReadBool("Audio", "VBR", d.VBR);
    s.gain = file.ReadString("Audio", "gain", d.gain);
    s.delay = file.ReadString("Audio", "delay", d.delay);
    s.subtitleSize = file.ReadString("Subtitles", "size", d.subtitleSize);
    return s;
}

AdvancedSettings LoadAdvancedSettings(const ProfileFile& file) {
    const AdvancedSettings d;
    AdvancedSettings s;
    s.defOutput = file.ReadString("Advanced", "defOutput", d.defOutput);
    s.general = file.ReadString("Advanced", "general", d.general);
    s.VideoEncoder = file.ReadString("Advanced", "VideoEncoder", d.VideoEncoder);
    s.VideoFilter = file.ReadString("Advanced", "VideoFilter", d.VideoFilter);
    s.AudioEncoder = file.ReadString("Advanced", "AudioEncoder", d.AudioEncoder);
    s.AudioFilter = file.ReadString("Advanced", "AudioFilter", d.AudioFilter);
    s.SharpFilter = file.ReadString("Advanced", "SharpFilter", d.SharpFilter);
    s.CodePage = file.ReadString("Advanced", "CodePage", d.CodePage);
    s.SubBGalpha = file.ReadString("Advanced", "SubBGalpha", d.SubBGalpha);
    s.SubBGcolor = file.ReadString("Advanced", "SubBGcolor", d.SubBGcolor);
    s.subPos = file.ReadString("Advanced", "subPos", d.subPos);
    s.subFontBlur = file.ReadString("Advanced", "subFontBlur", d.subFontBlur);
    s.subFontOutline = file.ReadString("Advanced", "subFontOutline", d.subFontOutline);
    s.subposON = file.ReadBool("Advanced", "subposON", d.subposON);
    s.subbgalphaON = file.ReadBool("Advanced", "subbgalphaON", d.subbgalphaON);
    s.subbgcolorON = file.ReadBool("Advanced", "subbgcolorON", d.subbgcolorON);
    return s;
}

std::string SaveSettings(ProfileFile& file, const MainSettings& m, const AdvancedSettings& a) {
    // Every write is tried in order; the first failure ends the save, the keys before it stay written.
    const bool ok =
        file.WriteInteger("Form", "Top", m.Top) &&
        file.WriteInteger("Form", "Left", m.Left) &&
        file.WriteBool("FileOpen", "mediainfo", m.mediainfo) &&
        file.WriteInteger("Video", "Aspect", m.Aspect) &&
        file.WriteString("Video", "codec", m.codec) &&
        file.WriteBool("Video", "mode", m.constBitrate) &&
        file.WriteBool("Video", "AR", m.AR) &&
        file.WriteString("Video", "bitrate", m.bitrate) &&
        file.WriteString("Video", "quantizer", m.quantizer) &&
        file.WriteString("Video", "crf", m.crf) &&
        file.WriteBool("Video", "sharp", m.sharp) &&
        file.WriteBool("Video", "pass1", m.pass1) &&
        file.WriteBool("Video", "vhq", m.vhq) &&
        file.WriteString("Video", "vhq_value", m.vhq_value) &&
        file.WriteBool("Video", "turbo", m.turbo) &&
        file.WriteBool("Video", "b_frames_off", m.b_frames_off) &&
        file.WriteBool("Video", "chroma_me", m.chroma_me) &&
        file.WriteBool("Video", "chroma_opt", m.chroma_opt) &&
        file.WriteInteger("Audio", "mode", m.audioMode) &&
        file.WriteString("Audio", "bitrate", m.audioBitrate) &&
        file.WriteBool("Audio", "hybridgain", m.hybridgain) &&
        file.WriteBool("Audio", "VBR", m.VBR) &&
        file.WriteString("Audio", "gain", m.gain) &&
        file.WriteString("Audio", "delay", m.delay) &&
        file.WriteString("Subtitles", "size", m.subtitleSize) &&
        file.WriteString("Advanced", "defOutput", a.defOutput) &&
        file.WriteString("Advanced", "general", a.general) &&
        file.WriteString("Advanced", "VideoEncoder", a.VideoEncoder) &&
        file.WriteString("Advanced", "VideoFilter", a.VideoFilter) &&
        file.WriteString("Advanced", "AudioEncoder", a.AudioEncoder) &&
        file.WriteString("Advanced", "AudioFilter", a.AudioFilter) &&
        file.WriteString("Advanced", "SharpFilter", a.SharpFilter) &&
        file.WriteString("Advanced", "CodePage", a.CodePage) &&
        file.WriteString("Advanced", "SubBGalpha", a.SubBGalpha) &&
        file.WriteString("Advanced", "SubBGcolor", a.SubBGcolor) &&
        file.WriteString("Advanced", "subPos", a.subPos) &&
        file.WriteString("Advanced", "subFontBlur", a.subFontBlur) &&
        file.WriteString("Advanced", "subFontOutline", a.subFontOutline) &&
        file.WriteBool("Advanced", "subposON", a.subposON) &&
        file.WriteBool("Advanced", "subbgalphaON", a.subbgalphaON) &&
        file.WriteBool("Advanced", "subbgcolorON", a.subbgcolorON);
    return ok ? std::string() : "Unable to write to " + file.Path();
}

}  // namespace qm
