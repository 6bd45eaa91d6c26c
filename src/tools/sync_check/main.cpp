// sync_check.exe [-ss TIME] [-endpos TIME] [-track N] SOURCE PMP
// Compares a finished PMP file with its source as a viewer would: prints each finding on a line of
// its own (none: the file plays as its source does) and what it measured on the error output.
// Exit status: 0 no finding, 1 findings, 2 the files could not be compared.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/pmp/sound_sync.h"
#include "sync_compare.h"

int main(int argc, char** argv) {
    qm::sync::SyncRequest request;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "-ss" || a == "-endpos") && i + 1 < argc) {
            // A length the encoder takes in bytes ("10mb") gives no time to compare with.
            (a == "-ss" ? request.start : request.length) = qm::ParseTimeOption(argv[++i]);
        } else if (a == "-track" && i + 1 < argc) {
            // The audio track the job encoded, counted from 0 among the source's audio tracks.
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || n < 0 || n > 999) {
                std::fprintf(stderr, "-track: '%s' is not an audio track number (counted from 0)\n", argv[i]);
                return 2;
            }
            request.track = static_cast<int>(n);
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: sync_check.exe [-ss TIME] [-endpos TIME] [-track N] SOURCE PMP\n");
            return 0;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: sync_check.exe [-ss TIME] [-endpos TIME] [-track N] SOURCE PMP\n");
        return 2;
    }
    request.source = files[0];
    request.pmp = files[1];
    try {
        const qm::sync::SyncReport report = qm::sync::CompareWithSource(request);
        for (const std::string& m : report.measured) std::fprintf(stderr, "%s\n", m.c_str());
        for (const std::string& f : report.findings) std::printf("%s\n", f.c_str());
        return report.findings.empty() ? 0 : 1;
    } catch (const qm::sync::ReadError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
