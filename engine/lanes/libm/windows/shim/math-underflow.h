/* Stand-in for glibc's math-underflow.h: only the underflow exception is
   forced there, which changes no result. */
#define math_check_force_underflow(x) ((void) 0)
