#pragma once

#include <cstdio>

// A check in a case that runs in a process of its own: on failure it says
// which check failed and returns its number, the case's result.
#define CHILD_CHECK(condition, number)                                                     \
 do                                                                                        \
 {                                                                                         \
  if (! (condition))                                                                       \
  {                                                                                        \
   std::fprintf (stderr, "check %d failed: %s (line %d)\n", number, #condition, __LINE__); \
   return number;                                                                          \
  }                                                                                        \
 } while (false)
