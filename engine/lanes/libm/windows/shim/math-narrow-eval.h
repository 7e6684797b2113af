/* Stand-in for glibc's math-narrow-eval.h: x86-64 evaluates float and double
   in their own precision (FLT_EVAL_METHOD 0), where it is the identity. */
#define math_narrow_eval(x) (x)
