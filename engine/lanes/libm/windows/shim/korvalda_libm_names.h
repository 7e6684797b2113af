/* Included first by every file of this folder: glibc's sources (taken from
   Debian's glibc source package when the Windows build runs, ../../README)
   are compiled under names of their own (so that nothing clashes
   with a C library's symbols), in a baseline and an FMA form
   (KORVALDA_LIBM_FORM, set by the build), as glibc builds them for x86-64. */
#ifndef KORVALDA_LIBM_NAMES_H
#define KORVALDA_LIBM_NAMES_H

#include <math.h>
#include <stdint.h>
#include "math-barriers.h"

/* glibc's <math.h> has issignaling under _GNU_SOURCE only, others none: the
   float test of math_config.h serves (powf passes floats only). */
#undef issignaling
#define issignaling(x) issignalingf_inline (x)

#ifndef KORVALDA_LIBM_FORM
 #define KORVALDA_LIBM_FORM baseline
#endif
#define KORVALDA_LIBM_JOIN2(form, name) korvalda_libm_##form##_##name
#define KORVALDA_LIBM_JOIN(form, name) KORVALDA_LIBM_JOIN2 (form, name)

#define __expf KORVALDA_LIBM_JOIN (KORVALDA_LIBM_FORM, expf)
#define __powf KORVALDA_LIBM_JOIN (KORVALDA_LIBM_FORM, powf)
#define __sinf KORVALDA_LIBM_JOIN (KORVALDA_LIBM_FORM, sinf)
#define __cosf KORVALDA_LIBM_JOIN (KORVALDA_LIBM_FORM, cosf)
#define __tanf korvalda_libm_tanf
#define __kernel_tanf korvalda_libm_kernel_tanf

#define __exp2f_data korvalda_libm_exp2f_data
#define __powf_log2_data korvalda_libm_powf_log2_data
#define __sincosf_table korvalda_libm_sincosf_table
#define __inv_pio4 korvalda_libm_inv_pio4
#define __logf_data korvalda_libm_logf_data
#define __log2f_data korvalda_libm_log2f_data

/* What glibc's math_errf.c returns for these (errno aside). */
#define __math_oflowf korvalda_libm_oflowf
#define __math_uflowf korvalda_libm_uflowf
#define __math_may_uflowf korvalda_libm_may_uflowf
#define __math_divzerof korvalda_libm_divzerof
#define __math_invalidf korvalda_libm_invalidf
static inline float korvalda_libm_xflowf (uint32_t sign, float y) { return math_opt_barrier (sign ? -y : y) * y; }
static inline float korvalda_libm_oflowf (uint32_t sign) { return korvalda_libm_xflowf (sign, 0x1p97f); }
static inline float korvalda_libm_uflowf (uint32_t sign) { return korvalda_libm_xflowf (sign, 0x1p-95f); }
static inline float korvalda_libm_may_uflowf (uint32_t sign) { return korvalda_libm_xflowf (sign, 0x1.4p-75f); }
static inline float korvalda_libm_divzerof (uint32_t sign) { return math_opt_barrier (sign ? -1.0f : 1.0f) / 0.0f; }
static inline float korvalda_libm_invalidf (float x) { return (x - x) / (x - x); }

float korvalda_libm_kernel_tanf (float x, float y, int iy);

#endif
