// Compiler hints with a fallback for every compiler: they change speed only.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define DBF_COLD __attribute__((cold, noinline))
#elif defined(_MSC_VER)
#define DBF_COLD __declspec(noinline)
#else
#define DBF_COLD
#endif
