#pragma once

#include <xmmintrin.h>

// The plug-in renders with denormals flushed to zero (and read as zero); in
// that mode every decay reaches exact 0. A test renders so while one of these
// lives.
struct FlushDenormals
{
    const unsigned saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }
};
