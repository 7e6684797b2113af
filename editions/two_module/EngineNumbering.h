#pragma once

#include <cstdint>

// Where the two-module edition numbers the clap and the Wood engines: it lists
// the Wood algorithms before "Clap", so Wood takes 19..23 and the clap 24.
namespace engine_ids
{
inline constexpr int32_t woodFirstId = 19;
inline constexpr int32_t clapId = 24;
} // namespace engine_ids
