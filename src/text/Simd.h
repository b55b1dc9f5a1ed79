#pragma once

// The one guard for the vectorised paths: every x86-64 processor has SSE2, and compilers for 32
// bits say so when it is enabled. Elsewhere the plain loops run.
#if defined(__SSE2__) || defined(_M_X64)
#define ORDANEX_SSE2 1
#include <emmintrin.h>
#else
#define ORDANEX_SSE2 0
#endif
