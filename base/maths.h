// The show's transcendental functions, one result for every argument on every platform:
// the sines and cosines of the effects and the scene script and the power of two of the
// replay routine's period table. No state; any thread.
#pragma once
#include "layer.h"
#include <cmath>

// The desktop show is defined by the GNU C library's double-precision functions. The
// browser's C library (Emscripten's, from musl) rounds some of the show's sines and
// cosines, and one of its powers, to the other neighbouring double; the show's integer
// and single-precision steps hide each of those today, but a new use might not. There the
// functions run in long double, IEEE binary128 in WebAssembly, and are rounded once:
// for every argument the show takes that gives the correctly rounded result, and the GNU
// library's result either is that one or differs where the show does not look (the
// whole show's digests, desktop and browser, check it). The rest needs no care: sqrt,
// fma and modf are exact or correctly rounded everywhere.

inline double demo_sin(double x)
{
#ifdef __EMSCRIPTEN__
    return static_cast<double>(sinl(static_cast<long double>(x)));
#else
    return std::sin(x);
#endif
}

inline double demo_cos(double x)
{
#ifdef __EMSCRIPTEN__
    return static_cast<double>(cosl(static_cast<long double>(x)));
#else
    return std::cos(x);
#endif
}

// Two to the power y. The GNU library's pow(2, y) is correctly rounded at every y the
// show takes, its exp2 is not (11/12); musl's powl is its double pow, which is not
// either, while its exp2l is a true binary128 function.
inline double demo_pow2(double y)
{
#ifdef __EMSCRIPTEN__
    return static_cast<double>(exp2l(static_cast<long double>(y)));
#else
    return std::pow(2.0, y);
#endif
}
