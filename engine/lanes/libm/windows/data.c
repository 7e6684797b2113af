/* glibc 2.36's e_exp2f_data.c, e_powf_log2_data.c, s_sincosf_data.c under Korvalda's names (the file comes from Debian's glibc source package at build time: ../README). */
#include "korvalda_libm_names.h"
#include "e_exp2f_data.c"
#include "e_powf_log2_data.c"
#include "s_sincosf_data.c"
