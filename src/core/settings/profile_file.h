#pragma once
// An INI (profile) file read and written one key at a time, as the Windows profile functions do. One
// ProfileFile stands for one use of the file (a load or a save): its first read reads the whole file
// and later reads answer from that; each write reads the file anew and rewrites it whole. A UTF-8
// byte-order mark at the start is skipped on reading and kept on writing. Section and key names match
// without regard to case; an existing file keeps its other lines, comments and order, and a key is
// replaced where it stands; a new section or key is added at the end of the file or section.
#include <memory>
#include <optional>
#include <string>

namespace qm {

class ProfileFile {
public:
    explicit ProfileFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    // The value, at most 2047 characters; the default when the file, section or key is missing.
    // A key present with an empty value gives the empty text.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Decimal, or hexadecimal after "0x"/"0X"; the default when missing or not an integer.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // Read as an integer (default 1 or 0); any non-zero integer is yes.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Each write stores one key at once; the line gets the key as spelled here. On failure they
    // return false and the file stays as it was: the folder or file cannot be written, or a name or
    // value holds a line break (or the key an "=", the section a "]"). A value with blanks at its
    // ends, or enclosed in double quotes, is stored inside one more pair of double quotes so that it
    // reads back unchanged; reading drops one enclosing pair, as the Windows functions do.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);

private:
    struct Snapshot;
    std::shared_ptr<const Snapshot> Entries() const;
    std::optional<std::string> Lookup(const std::string& section, const std::string& key) const;

    std::string path_;
    mutable std::shared_ptr<const Snapshot> snapshot_;  // the file as the first read found it
};

// The settings file beside an executable: its path with the extension replaced by ".ini". On a
// case-sensitive file system an existing file whose name differs only in letter case is found.
std::string SettingsFileFor(const std::string& executablePath);

}  // namespace qm
