#include "EditorHostDisplay.h"

// Windows' windowing needs nothing beforehand.
void editor_host::prepareDisplay() {}
