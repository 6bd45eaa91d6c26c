/*
 * Writes and reads the line protocol between the picture reader and the program, then turns the
 * report into a cut or a message. The line builders make the text, and ReadBorderLine takes it in,
 * one line at a time and in the order printed, into one BorderReport. A bad line sets malformed,
 * which sticks, and later lines are ignored. JudgeBorderReport comes last, once the process has
 * ended, and weighs how it ended before it looks at the report.
 */
#include "core/job/border_report.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace qm {

namespace {

// The words of a line, split at single blanks; the error line's reason is the rest of the line.
std::vector<std::string> Words(const std::string& line) {
    // Every blank splits, so a doubled or trailing blank yields an empty word and changes the
    // count. An empty line gives one empty word, which is why w[0] can be read unchecked.
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at <= line.size()) {
        const std::size_t blank = line.find(' ', at);
        words.push_back(line.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        if (blank == std::string::npos) break;
        at = blank + 1;
    }
    return words;
}

// A count of lines or points: decimal digits only, at most 65535.
bool Number(const std::string& text, int& value) {
    if (text.empty() || text.size() > 5) return false;
    // from_chars takes a minus sign and stops at the first foreign character, so the range and the
    // end are both checked below.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 65535;
}

bool ReadPoint(const std::vector<std::string>& w, BorderReport& r) {
    int index = 0, count = 0;
    // Indexes must rise but may skip: after point 3 of 10, point 5 of 10 passes, while another
    // point 3 or a point 4 of 12 fails. pointsAll is 0 until the first accepted point fixes the
    // count.
    if ((w.size() != 4 && w.size() != 8) || !Number(w[1], index) || !Number(w[2], count) || index < 1 ||
        index > count || index <= r.pointsDone || (r.pointsAll && count != r.pointsAll))
        return false;
    if (w.size() == 4) {
        if (w[3] != "none") return false;
    } else {
        EdgeBars bars;
        int picture = 0;
        if (!r.width || !Number(w[3], bars.top) || !Number(w[4], bars.bottom) || !Number(w[5], bars.left) ||
            !Number(w[6], bars.right) || !Number(w[7], picture) || picture > 1)
            return false;
        // Bars are counted from each edge and cannot pass the frame.
        if (bars.top + bars.bottom > r.height || bars.left + bars.right > r.width) return false;
        bars.picture = picture == 1;
        r.points.push_back(bars);
    }
    // Reached for a "none" point too: it moves the progress on but adds no entry to points.
    r.pointsDone = index;
    r.pointsAll = count;
    return true;
}

std::string Phrase(const ReaderEnd& end, bool disc, const std::string& stage) {
    const std::string signal = end.signalName.empty() ? std::string() : " with " + end.signalName;
    if (!disc) return "it is damaged: decoding it crashed" + signal;
    if (stage == kBorderStageVideo) return "its video is damaged: decoding it crashed" + signal;
    // A crash before any stage line leaves stage empty, and a disc's failure is then put down to
    // its IFO files.
    return "its IFO files are damaged: reading them crashed" + signal;
}

}  // namespace

std::string BorderStageLine(const std::string& stage) { return "stage " + stage; }

std::string BorderSizeLine(int width, int height) {
    return "size " + std::to_string(width) + " " + std::to_string(height);
}

std::string BorderPointLine(int index, int count, const std::optional<EdgeBars>& bars) {
    std::ostringstream out;
    out << "point " << index << ' ' << count;
    if (!bars) {
        out << " none";
    } else {
        out << ' ' << bars->top << ' ' << bars->bottom << ' ' << bars->left << ' ' << bars->right << ' '
            << (bars->picture ? 1 : 0);
    }
    return out.str();
}

std::string BorderErrorLine(const std::string& reason) {
    std::string line = "error " + reason;
    // The report is read line by line, so a break inside the reason would leave a stray second
    // line.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

void ReadBorderLine(const std::string& line, BorderReport& r) {
    if (r.malformed) return;
    if (r.ended) {
        r.malformed = true;  // nothing may follow the end
        return;
    }
    // Tested before the split because the reason may hold blanks. A second error or an empty
    // reason falls through and makes the report malformed. The first one does not end the report:
    // the end line must still follow.
    if (line.rfind("error ", 0) == 0 && r.error.empty() && line.size() > 6) {
        r.error = line.substr(6);
        return;
    }
    const std::vector<std::string> w = Words(line);
    bool ok = false;
    if (w[0] == "stage" && w.size() == 2) {
        ok = w[1] == kBorderStageDisc || w[1] == kBorderStageVideo;
        if (ok) r.stage = w[1];
    } else if (w[0] == "size" && w.size() == 3 && !r.width) {
        ok = Number(w[1], r.width) && Number(w[2], r.height) && r.width > 0 && r.height > 0;
    } else if (w[0] == "point") {
        ok = ReadPoint(w, r);
    } else if (line == kBorderEndLine) {
        ok = r.ended = true;
    }
    if (!ok) r.malformed = true;
}

BorderSearchResult JudgeBorderReport(bool disc, const std::string& where, const BorderReport& report,
                                     const ReaderEnd& end) {
    BorderSearchResult result;
    std::string reason;
    switch (end.how) {
        case ReaderEnd::How::NotStarted: reason = "the picture reader could not be started: " + end.startError; break;
        case ReaderEnd::How::Silent:
            reason = "the reading gave no answer for " + std::to_string(end.silenceSeconds) + " s and was stopped";
            break;
        case ReaderEnd::How::Crashed: reason = Phrase(end, disc, report.stage); break;
        case ReaderEnd::How::Exited:
            // Only a reader that ended by itself and handed over a whole report is believed.
            if (report.malformed || !report.ended) {
                reason = "the picture reader ended without a whole report, exit status " + std::to_string(end.code);
            } else if (!report.error.empty()) {
                // Tested before the exit status, so a reader that gives its reason and also exits
                // with a failure code is quoted in its own words.
                reason = report.error;
            } else if (end.code != 0) {
                reason = "the picture reader failed, exit status " + std::to_string(end.code);
            } else if (report.points.empty()) {
                reason = "no picture could be decoded from it";
            }
            break;
    }
    if (!reason.empty()) {
        result.message = std::string(disc ? "The disc could not be read: " : "The file could not be read: ") + where +
                         " (" + reason + ")";
        return result;
    }
    result.cut = CombineEdgeBars(report.width, report.height, report.points);
    return result;
}

}  // namespace qm
