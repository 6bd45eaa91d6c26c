#pragma once
// How batch files are spelled on the platform that runs them. The batch syntax itself is the same
// everywhere; what differs is the separator inside paths built from AppDir and whether path pieces
// are re-encoded for the command interpreter (the Windows console reads the OEM code page).
#include <string>
#include <string_view>

namespace qm {

struct BatchConventions {
    char separator = '\\';               // between folders in paths built from AppDir
    bool oemConversion = true;           // CyrToOem on the listed path pieces; identity when false
    std::string pathDelimiters = "\\:";  // where a file name part starts (last of these + 1)

    static BatchConventions Windows();
    static BatchConventions Posix();
    static BatchConventions Native();  // the form of the platform this program was built for

    // "apps\\mencoder\\mencoder.exe" -> the same relative path with this form's separator.
    std::string Rel(std::string_view windowsRelativePath) const;
    // CyrToOem when the form converts, else nothing.
    void ToOem(std::string& piece) const;
};

}  // namespace qm
