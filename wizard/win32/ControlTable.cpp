#include "wizard/win32/ControlTable.h"

#include <cstring>

// Searches the table from the start, comparing names exactly, upper and lower case included.
int ControlIndex(const TWindowDef& window, const char* name) {
    for (int index = 0; index < window.ControlCount; ++index)
        if (std::strcmp(window.Controls[index].Name, name) == 0) return index;
    return -1;
}
