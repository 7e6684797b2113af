/* Stand-in for a glibc-internal header: the library's symbol aliases are
   not wanted here. */
#define libm_alias_float(from, to)
#define libm_alias_float_other(from, to)
#define libm_alias_finite(from, to)
