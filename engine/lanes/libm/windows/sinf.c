/* glibc 2.36's s_sinf.c under Korvalda's names (the file comes from Debian's glibc source package at build time: ../README). */
#include "korvalda_libm_names.h"
#include "s_sinf.c"
