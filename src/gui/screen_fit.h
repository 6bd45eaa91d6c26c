#pragma once
// Windows on screens smaller than their design (a laptop at 150 %): a window keeps its title bar on
// the screen and fits the screen's free area.
class QWidget;
class QRect;

namespace qm_gui {

// Makes `window` fit the free area of its screen, frame and title bar included, and places it
// inside that area when it sticks out. A window that can be resized is made smaller (not below its
// minimum size); a fixed one larger than the area shows its controls in a scroll area (objectName
// "ScreenFit") of the size that fits. A window that fits and lies on the screen is left as it is.
void FitOnScreen(QWidget* window);
// The same against a given free area (the screen's, in the program).
void FitInArea(QWidget* window, const QRect& area);

}  // namespace qm_gui
