#include "core/settings/profile_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <system_error>
#include <vector>

#include "core/job/int_text.h"
#include "core/files/whole_file.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxValueLength = 2047;

// One line of the file as it stands, with its own line end ("\r\n", "\n" or none for the last line).
struct Line {
    std::string text;
    std::string eol;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The whole file, or nullopt when it does not exist. A file that exists but cannot be read also
// gives nullopt with readError set, so a write never replaces what it could not read.
std::optional<std::string> ReadWhole(const std::string& path, bool* readError = nullptr) {
    if (readError) *readError = false;
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (readError) *readError = true;
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        if (readError) *readError = true;
        return std::nullopt;
    }
    return ss.str();
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A file that starts with the UTF-8 byte-order mark: the mark is no text of the first line (the
// Windows profile functions skip it too), and a rewrite puts it back in front.
std::string_view BomOf(const std::string& data) {
    return data.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0 ? kUtf8Bom : std::string_view();
}

std::vector<Line> SplitLines(const std::string& data) {
    std::vector<Line> lines;
    std::size_t start = BomOf(data).size();
    while (start < data.size()) {
        const std::size_t lf = data.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back({data.substr(start), ""});
            break;
        }
        std::size_t end = lf;
        std::string eol = "\n";
        if (end > start && data[end - 1] == '\r') {
            --end;
            eol = "\r\n";
        }
        lines.push_back({data.substr(start, end - start), eol});
        start = lf + 1;
    }
    return lines;
}

// The line end a new line gets: the file's own (that of its first line end), CR LF for a new file.
std::string LineEndOf(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.eol.empty()) return l.eol;
    return "\r\n";
}

bool IsComment(const std::string& trimmed) { return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#'); }

// The section name of a header line, or nullopt when the line is no header.
std::optional<std::string> SectionOf(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty() || t[0] != '[') return std::nullopt;
    const std::size_t close = t.find(']');
    return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// Key and raw value of an entry line, or nullopt when the line is no entry.
std::optional<std::pair<std::string, std::string>> EntryOf(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty() || IsComment(t) || t[0] == '[') return std::nullopt;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return std::make_pair(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
}

// The stored form of a value: blanks at its ends and a pair of enclosing double quotes would be lost
// on reading, so such a value is written inside one more pair of double quotes.
std::string Quote(const std::string& value) {
    const bool edgeBlank = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    return edgeBlank || quoted ? "\"" + value + "\"" : value;
}

std::string Unquote(const std::string& raw) {
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') return raw.substr(1, raw.size() - 2);
    return raw;
}

struct Found {
    bool section = false;
    std::size_t sectionLine = 0;  // index of the header
    std::size_t sectionEnd = 0;   // index one past the section's last line
    std::optional<std::size_t> keyLine;
    std::string rawValue;
};

// The first section with that name, and the first entry of the key inside it.
Found Find(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
    Found f;
    const std::string wantSection = Trim(section);
    const std::string wantKey = Trim(key);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string> name = SectionOf(lines[i].text);
        if (!name) continue;
        if (!SameName(*name, wantSection)) continue;
        f.section = true;
        f.sectionLine = i;
        std::size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            if (SectionOf(lines[j].text)) break;
            if (f.keyLine) continue;
            const auto entry = EntryOf(lines[j].text);
            if (entry && SameName(entry->first, wantKey)) {
                f.keyLine = j;
                f.rawValue = entry->second;
            }
        }
        f.sectionEnd = j;
        break;
    }
    return f;
}

std::optional<int> ParseInteger(const std::string& text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint64_t value = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!std::isxdigit(c)) return std::nullopt;
            value = value * 16 + static_cast<uint64_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        // Eight hex digits fill the 32 bits: 0xFFFFFFFF is -1.
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    const std::optional<int32_t> value = StrToInt(text);
    if (!value) return std::nullopt;
    return *value;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::string Join(std::string_view bom, const std::vector<Line>& lines) {
    std::string out(bom);
    for (const Line& l : lines) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The entries of the file as a lookup: for each section name (lower case) its first section's keys
// (lower case) with the raw value of each key's first entry, as Find would choose them.
struct ProfileFile::Snapshot {
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections;
};

std::shared_ptr<const ProfileFile::Snapshot> ProfileFile::Entries() const {
    if (snapshot_) return snapshot_;
    auto snap = std::make_shared<Snapshot>();
    if (const std::optional<std::string> data = ReadWhole(path_)) {
        std::unordered_map<std::string, std::string>* current = nullptr;
        for (const Line& line : SplitLines(*data)) {
            if (const std::optional<std::string> name = SectionOf(line.text)) {
                // A later section of the same name is never read.
                auto [it, added] = snap->sections.try_emplace(Lower(*name));
                current = added ? &it->second : nullptr;
                continue;
            }
            if (!current) continue;
            if (auto entry = EntryOf(line.text)) current->try_emplace(Lower(entry->first), std::move(entry->second));
        }
    }
    snapshot_ = std::move(snap);
    return snapshot_;
}

std::optional<std::string> ProfileFile::Lookup(const std::string& section, const std::string& key) const {
    const std::shared_ptr<const Snapshot> snap = Entries();
    const auto s = snap->sections.find(Lower(Trim(section)));
    if (s == snap->sections.end()) return std::nullopt;
    const auto k = s->second.find(Lower(Trim(key)));
    if (k == s->second.end()) return std::nullopt;
    return Unquote(k->second);
}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    std::string value = Lookup(section, key).value_or(def);
    if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
    return value;
}

int ProfileFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    const std::optional<std::string> text = Lookup(section, key);
    if (!text) return def;
    return ParseInteger(*text).value_or(def);
}

bool ProfileFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool ProfileFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // A name or value that would split its line, or a name that would read back as something
    // else, cannot be stored faithfully.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    if (Trim(section).empty() || Trim(key).empty()) return false;
    if (section.find(']') != std::string::npos || key.find('=') != std::string::npos) return false;
    const std::string k = Trim(key);
    if (IsComment(k) || k[0] == '[') return false;

    // The file as it stands now: another program may have changed it since it was read.
    snapshot_.reset();
    bool readError = false;
    const std::optional<std::string> data = ReadWhole(path_, &readError);
    if (readError) return false;
    std::vector<Line> lines = data ? SplitLines(*data) : std::vector<Line>{};
    const std::string eol = LineEndOf(lines);
    const std::string entry = k + "=" + Quote(value);

    const Found f = Find(lines, section, key);
    if (f.keyLine) {
        lines[*f.keyLine].text = entry;
    } else if (f.section) {
        // After the section's last line that is not blank, so blank lines before the next section stay there.
        std::size_t at = f.sectionEnd;
        while (at > f.sectionLine + 1 && Trim(lines[at - 1].text).empty()) --at;
        if (lines[at - 1].eol.empty()) lines[at - 1].eol = eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{entry, eol});
    } else {
        if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
        lines.push_back({"[" + Trim(section) + "]", eol});
        lines.push_back({entry, eol});
    }
    // Written aside and renamed over the file: a failed write leaves the old file whole.
    return WriteWholeFile(path_, Join(data ? BomOf(*data) : std::string_view(), lines)).empty();
}

bool ProfileFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool ProfileFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

std::string SettingsFileFor(const std::string& executablePath) {
    fs::path p(executablePath);
    p.replace_extension(".ini");
    std::error_code ec;
    if (fs::exists(p, ec)) return p.string();
    // The program's home platform ignores letter case in file names; find such a twin here too.
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    const std::string wanted = p.filename().string();
    std::vector<std::string> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (SameName(name, wanted) && it->is_regular_file(ec)) matches.push_back(name);
    }
    if (matches.empty()) return p.string();
    std::sort(matches.begin(), matches.end());
    return (p.has_parent_path() ? p.parent_path() / matches.front() : fs::path(matches.front())).string();
}

}  // namespace qm
