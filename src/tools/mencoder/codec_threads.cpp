/*
 * Edits a mencoder argument list in place so that its codecs run with several threads. The last
 * -ovc picks which encoder list is extended, and the decoder's list then gets the same item. The
 * count is parsed separately from text and falls back to one thread, which adds nothing.
 */
#include "codec_threads.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Whether a colon-separated option list names `name`.
bool ListHas(const std::string& list, const std::string& name) {
    size_t start = 0;
    // At the last entry end is the list's size, so start moves one past it and the loop stops.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, end - start);
        if (entry.substr(0, entry.find('=')) == name) return true;
        start = end + 1;
    }
    return false;
}

// Adds name=value to the last list after `option`, or the option with its list at the end.
bool AddToList(std::vector<std::string>& args, const std::string& option, const std::string& item) {
    size_t at = args.size();
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) at = i + 1;
    if (at == args.size()) {
        args.push_back(option);
        args.push_back(item);
        return true;
    }
    if (ListHas(args[at], item.substr(0, item.find('=')))) return false;
    // "vcodec=mpeg4" becomes "vcodec=mpeg4:threads=4"; an empty list or a trailing colon needs no
    // separator.
    args[at] += (args[at].empty() || args[at].back() == ':' ? "" : ":") + item;
    return true;
}

}  // namespace

std::string AddCodecThreads(std::vector<std::string>& args, int threads, bool decoderToo) {
    threads = std::min(threads, kMostCodecThreads);
    if (threads < 2) return {};
    std::string encoder;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-ovc") encoder = args[i + 1];
    const char* list = encoder == "lavc"   ? "-lavcopts"
                       : encoder == "xvid" ? "-xvidencopts"
                       : encoder == "x264" ? "-x264encopts"
                                           : nullptr;
    if (!list) return {};
    const std::string item = "threads=" + std::to_string(threads);
    std::string added;
    if (AddToList(args, list, item)) added = std::string(list) + " " + item;
    if (decoderToo && AddToList(args, "-lavdopts", item))
        added += (added.empty() ? "" : ", ") + std::string("-lavdopts ") + item;
    return added;
}

int ThreadsFromEnvironment(const char* value) {
    if (!value || !*value) return 1;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    // The whole text must be a positive number: "6" gives 6, "6x" and "0" give 1. Capping before
    // the cast keeps a huge value from overflowing int.
    return *end == '\0' && n > 0 ? static_cast<int>(std::min<long>(n, 1024)) : 1;
}
