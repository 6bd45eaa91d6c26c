#pragma once
// What the program's start (main.cpp, which links no toolkit) hands to the window library
// (libquillmark-window.so, loaded only when a window is wanted): the command line, the file to open,
// and the hand-over socket it claimed.
// Plain C types only: the program carries its own copy of the C++ library, the window library uses the
// system's, and nothing owned by one is handed to the other.
namespace qm_gui {

struct WindowStart {
    int argc = 0;
    char** argv = nullptr;
    const char* startFile = "";  // to open at start; empty for none
    int listenFd = -1;           // the hand-over socket this start listens on; -1 when it runs on its own
    const char* socketPath = "";
    const char* refusal = "";  // why it runs on its own (shown in a box); empty otherwise
};

// The window library's entry: the toolkit, the windows, the event loop; the program's exit status.
using WindowMain = int (*)(const WindowStart&);
inline constexpr const char* kWindowLibrary = "libquillmark-window.so";
inline constexpr const char* kWindowMainSymbol = "QuillmarkWindowMain";

}  // namespace qm_gui
