#pragma once
// The DVD scan: its one-line batch file, the report the tool prints, and the DVD source text.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/batch/conventions.h"

namespace qm {

// The line of logs\dvdinfo.bat, without its CR LF. titleText empty optional = a disc scan ("dvd://1",
// title count read); otherwise a title scan of that title. Only the program piece is converted with
// CyrToOem; AppDir and the device text have their '%' doubled for the interpreter.
std::string DvdScanBatchLine(const std::string& AppDir, const BatchConventions& conv, const std::string& deviceText,
                             const std::optional<std::string>& titleText);
// The same line with the report written into LogsDir (with its trailing separator) in place of
// AppDir + "logs".
std::string DvdScanBatchLine(const std::string& AppDir, const std::string& LogsDir, const BatchConventions& conv,
                             const std::string& deviceText, const std::optional<std::string>& titleText);

// A device text that cannot stand between double quotes on the batch line (a double quote, CR or LF):
// the scan is refused rather than run with a broken or injected command.
bool IsUnsafeDeviceText(const std::string& deviceText);

// Splits the report into lines: LF ends a line (a CR right before it belongs to the line end), any
// other CR is dropped, a Ctrl-Z ends the report.
std::vector<std::string> SplitReportLines(const std::string& report);

struct DvdReport {
    int titles = 1;                                          // T
    int chapters = 1;                                        // C
    std::vector<std::string> audioStreams;                   // entries after "default", in order
    std::vector<std::pair<std::string, std::string>> sizes;  // each VIDEO line: (WidthT, HeightT) texts
    // Of the last VIDEO line: the rate before its " fps" ("25.000"; empty when it has none), and whether
    // it ends with the tool's "interlaced".
    std::string frameRate;
    bool interlaced = false;
    // A count text that is no integer, or a count above 99; the parse stopped there (what came before stays).
    std::string error;
};

DvdReport ParseDvdReport(const std::string& report, bool readTitleCount);

// "-dvd-device \"<device>\" dvd://<title> -chapter <start>-<end>"; a device ending in backslashes gets
// them doubled before its closing quote, so the title and chapters stay separate arguments.
std::string DvdSourceText(const std::string& device, const std::string& title, const std::string& chapterStart,
                          const std::string& chapterEnd);

// What follows " -aid " on the audio line for a dvd_a_stream text (not "default"): the text from the
// fifth character after the start of its first "aid:", or from the fifth character when there is none.
std::string AudioStreamId(const std::string& dvd_a_stream);

}  // namespace qm
