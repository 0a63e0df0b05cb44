#pragma once

// Whether the reporter can show its window: a Qt platform was chosen (QT_QPA_PLATFORM), or an X11
// or Wayland display is named. Without one, Qt's default platform ends the program at start.
bool HasDisplay();
