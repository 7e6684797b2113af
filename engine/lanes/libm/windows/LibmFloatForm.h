#pragma once

// The Windows form of LibmFloat.h: glibc's float functions compiled into the
// engine (LibmFloatWindows.cpp, libm/README). The form is chosen when the
// library loads: static initialisers of other files must not call these.
namespace libm_float
{
float sin (float x) noexcept;
float cos (float x) noexcept;
float tan (float x) noexcept;
float exp (float x) noexcept;
float pow (float x, float y) noexcept;

// True when the FMA form runs (as glibc picks it on this processor).
bool fmaForm() noexcept;
} // namespace libm_float
