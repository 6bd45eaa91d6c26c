#pragma once
#include <memory>

#include "gui/forms_and_services.h"

// Sets the program's title, shown by the desktop and in the message boxes. Needs the application object.
void SetApplicationTitle();

// Creates the main window, hidden, and arms the six others to be made once, hidden, when first used;
// the caller shows the main window.
void CreateForms(Forms& forms, Services& services);
// Where the main window first appears: centred on the screen, and fitted to it when it is too small.
void PlaceMainWindow(Forms& forms);
// Deletes the windows in the reverse order of their creation.
void DestroyForms(Forms& forms);

// The real message boxes and dialogs.
std::unique_ptr<Messages> MakeMessageBoxes();
std::unique_ptr<Dialogs> MakeModalDialogs();
