#pragma once

#include <cstdint>

// Where the single-module edition numbers the clap and the Wood engines: it
// lists "Clap" before the Wood algorithms, so the clap takes 19 and Wood
// 20..24.
namespace engine_ids
{
inline constexpr int32_t clapId = 19;
inline constexpr int32_t woodFirstId = 20;
} // namespace engine_ids
