#pragma once

// What the editor host does for the system's display before anything opens
// a window (one source file per system, chosen by the build).
namespace editor_host
{
void prepareDisplay();
} // namespace editor_host
