/*
 * Gives the pieces for telling whether two jobs write one file. Two functions list a job's files,
 * one from an output name and one from a queued job's steps; SameFileKey turns a resolved path
 * into a comparable key, and ShareAFile looks for a key common to two lists.
 */
#include "core/queue/same_file.h"

#include <algorithm>

#include "core/job/job_block.h"
#include "core/batch/null_device.h"
#include "core/batch/path_parts.h"

namespace qm {

std::vector<std::string> FilesBesideOutput(const std::string& output, const BatchConventions& conv) {
    if (output.empty()) return {};
    const PathParts p = SplitPath(output, conv.pathDelimiters);
    return {output, p.dir + p.base + std::string(block::kTmpVideoSuffix),
            p.dir + p.base + std::string(block::kTmpAudioSuffix)};
}

std::vector<std::string> FilesOfJob(const QueueJob& job) {
    std::vector<std::string> files;
    for (const QueueStep& s : job.steps) {
        for (const std::string& f : s.atomic) files.push_back(f);
        for (const std::string& f : s.writes) files.push_back(f);
    }
    for (const std::string& f : job.temporaries) files.push_back(f);
    // Filtering comes last so that it covers temporaries too; two jobs that both write to the null
    // device must not count as sharing a file.
    std::erase_if(files, [](const std::string& f) { return f.empty() || IsAnyNullDevice(f); });
    return files;
}

std::string SameFileKey(std::string_view resolvedPath, const BatchConventions& conv) {
    // With '/' as delimiter, "/Out/A.PMP" becomes "/Out/a.pmp": folders that differ in case stay
    // different.
    const size_t cut = resolvedPath.find_last_of(conv.pathDelimiters);
    const size_t name = cut == std::string_view::npos ? 0 : cut + 1;
    std::string key(resolvedPath);
    // ASCII only: the name's other bytes are the code page's, and their case is not known here.
    for (size_t i = name; i < key.size(); ++i)
        key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
    return key;
}

bool ShareAFile(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&](const std::string& k) { return std::find(b.begin(), b.end(), k) != b.end(); });
}

}  // namespace qm
