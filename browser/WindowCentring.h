// Placing the program's windows: centred on their screen with the frame that the window
// manager gives them, title bar included; a window wider or taller than the screen lies
// against its left or top edge instead.
#pragma once

class QWidget;

// Centres `window` when it is first shown, and again once the window manager's frame
// around it is known (which happens only after it is shown); later showings and moves
// keep the place.
void CentreWithFrame(QWidget* window);
