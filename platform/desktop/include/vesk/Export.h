#pragma once
// VESK_API marks what the library offers, in every layer's public headers. Everything else is
// compiled hidden, so that libvesk.so exports the public API alone, and so does a program that
// links the library statically and exports its symbols to the packages it loads.
#define VESK_API __attribute__((visibility("default")))
