#pragma once
// VESK_API marks what the library offers, in every layer's public headers. Everything else is
// compiled hidden, so that libvesk.so exports the public API alone, and so does a program that
// links the library statically and exports its symbols to the packages it loads. On Windows
// libvesk.dll exports all of its own symbols, which is what its packages import.
#if defined(_WIN32)
#define VESK_API
#else
#define VESK_API __attribute__((visibility("default")))
#endif
