/* Stand-in for glibc's math-barriers.h (x86-64 forms). */
#define math_opt_barrier(x) ({ __typeof (x) x_ = (x); __asm__ ("" : "+x"(x_)); x_; })
#define math_force_eval(x) ({ __typeof (x) x_ = (x); __asm__ __volatile__ ("" : : "x"(x_)); })
