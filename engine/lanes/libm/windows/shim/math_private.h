/* Stand-in for glibc's internal math_private.h: only what the float
   functions in ../glibc use. */
#ifndef KORVALDA_LIBM_MATH_PRIVATE_H
#define KORVALDA_LIBM_MATH_PRIVATE_H

#include <stdint.h>
#include <string.h>

// clang-format off
#define GET_FLOAT_WORD(i, d) do { float f_ = (d); uint32_t w_; memcpy (&w_, &f_, 4); (i) = (int32_t) w_; } while (0)
#define SET_FLOAT_WORD(d, i) do { uint32_t w_ = (uint32_t) (i); float f_; memcpy (&f_, &w_, 4); (d) = f_; } while (0)
// clang-format on

#define __glibc_likely(c) __builtin_expect ((c), 1)
#define __glibc_unlikely(c) __builtin_expect ((c), 0)
#define attribute_hidden
#define hidden_def(name)
#define strong_alias(name, alias)
#define versioned_symbol(lib, local, symbol, version)
#define __set_errno(e) ((void) 0)

#endif
