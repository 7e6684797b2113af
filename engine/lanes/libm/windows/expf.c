/* glibc 2.36's e_expf.c under Korvalda's names (the file comes from Debian's glibc source package at build time: ../README). */
#include "korvalda_libm_names.h"
#include "e_expf.c"
