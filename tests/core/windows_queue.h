#pragma once
// The queue file the tests of the jobs and of the tracker read.
#include <string>
#include <vector>

namespace qmtest {

// A queue file as the program writes it (Windows form): two jobs, a line the user added between them,
// and the closing line.
inline std::vector<std::string> WindowsQueue() {
    return {
        "@echo off",
        "",
        "rem Encoding starts here...",
        R"("C:\Q\apps\mencoder\mencoder.exe" -sws 2 -passlogfile "C:\Q\logs\divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo -nosound "D:\in\clip.avi" -o NUL: 2> "C:\Q\logs\video.log")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\mencoder\mencoder.exe" -sws 9 -passlogfile "C:\Q\logs\divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768 -nosound "D:\in\clip.avi" -o "E:\out\clip_tmp.avi" 2>> "C:\Q\logs\video.log")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\BeSweet\BeSweet.exe"  -core( -input "D:\in\clip.avi" -output "E:\out\clip_tmp.mp3" -logfile "C:\Q\logs\sound.log" ) -azid( -c normal --maximise -L -3db ) -ota( -d 0 -g 0db ) -lame( --abr 112 --resample 44.1 ))",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\pmp_muxer\pmp_muxer.exe" -v "E:\out\clip_tmp.avi" -a "E:\out\clip_tmp.mp3" -o "E:\out\100%%.pmp")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"(del "E:\out\clip_tmp.mp3")",
        R"(del "E:\out\clip_tmp.avi")",
        R"(del "E:\out\100%%.pmp.log")",
        "echo All done",
        "goto next",
        ":err",
        "echo Something went wrong during encoding...",
        ":next",
        "echo the user's own line",
        "",
        "rem Encoding starts here...",
        R"("C:\Q\apps\mencoder\mencoder.exe" -sws 9 -vf scale=480:272,harddup -ovc x264 -x264encopts crf=22 -nosound -dvd-device "F:\my disc" dvd://2 -chapter 1-3 -o "E:\out\t_tmp.avi" 2> "C:\Q\logs\video.log")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\mencoder\mencoder.exe"  -dvd-device "F:\my disc" dvd://2 -chapter 1-3 -aid 129 -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 -ovc frameno -of rawaudio -o "E:\out\t_tmp.mp3" 2> "C:\Q\logs\sound.log")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\pmp_muxer\pmp_muxer_avc.exe" -v "E:\out\t_tmp.avi" -a "E:\out\t_tmp.mp3" -o "E:\out\t.pmp")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"(del "E:\out\t_tmp.mp3")",
        "echo All done",
        "goto next",
        ":err",
        "echo Something went wrong during encoding...",
        ":next",
        "pause",
    };
}

}  // namespace qmtest
