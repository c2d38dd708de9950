#pragma once
// Silences one GCC warning over the lines between VZ_FALSE_ALARM_BEGIN and VZ_FALSE_ALARM_END,
// for a warning the optimiser raises on code that is sound (each use says why). Other compilers
// do not know these warnings and see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#define VZ_FALSE_ALARM_PRAGMA(text) _Pragma(#text)
#define VZ_FALSE_ALARM_BEGIN(warning) \
  _Pragma("GCC diagnostic push") VZ_FALSE_ALARM_PRAGMA(GCC diagnostic ignored warning)
#define VZ_FALSE_ALARM_END _Pragma("GCC diagnostic pop")
#else
#define VZ_FALSE_ALARM_BEGIN(warning)
#define VZ_FALSE_ALARM_END
#endif
