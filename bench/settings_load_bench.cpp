// Settings load benchmark: writes a settings file whose one comment line is N MB long (default 10)
// beside the usual keys, then times LoadMainSettings + LoadAdvancedSettings, each with a ProfileFile of
// its own, as the program's start does.
//   bench_settings_load [--line-mb N] [--runs N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/settings/settings.h"

int main(int argc, char** argv) {
    double lineMb = 10;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--line-mb") == 0) lineMb = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qm_settings_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "quillmark.ini").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "[Form]\r\nTop=100\r\nLeft=100\r\n; " << std::string(static_cast<size_t>(lineMb * 1024 * 1024), 'x')
            << "\r\n[Video]\r\ncodec=XviD\r\n[Advanced]\r\nVideoFilter=harddup\r\n";
    }
    std::printf("settings file: %.1f MB\n", static_cast<double>(fs::file_size(path)) / (1024 * 1024));
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const qm::MainSettings m = qm::LoadMainSettings(qm::ProfileFile(path));
        const qm::AdvancedSettings a = qm::LoadAdvancedSettings(qm::ProfileFile(path));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("run %d: %.1f ms (codec %s, filter %s)\n", r + 1, ms, m.codec.c_str(), a.VideoFilter.c_str());
    }
    fs::remove_all(dir);
    return 0;
}
