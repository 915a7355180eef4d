// The windows are laid out for the small Windows dialog faces ("MS Sans Serif" 8 pt and its
// relatives). Where those faces are missing, a local face that is as wide or narrower takes their
// place, at a size at which every text still fits its fixed box.
#pragma once

class QWidget;

// Replaces every explicitly set font of the window and its components whose face is missing.
void UseLocalFaces(QWidget& window);
