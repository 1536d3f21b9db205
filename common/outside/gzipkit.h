// Gzipkit.dll, the maker's gzip library. The programs bind its decoding call
// at load time by export ordinal 2 (the import library carries no name for
// it); GzipDecode is only this code's name for that export.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#ifdef GZIPKIT_BUILD
#define GZIPKIT_API
#else
#define GZIPKIT_API __declspec(dllimport)
#endif

// Decodes the gzip data at input (inputLength bytes) into output, writing at
// most outputCapacity bytes, and returns the full decoded length, which may
// be more than outputCapacity (then only the first outputCapacity bytes are
// written). Data that is not valid gzip decodes as far as it is valid; the
// result counts those bytes only. output may be null when outputCapacity is 0.
GZIPKIT_API unsigned int __cdecl GzipDecode(const unsigned char* input, unsigned int inputLength,
                                            unsigned char* output, unsigned int outputCapacity);

#ifdef __cplusplus
}
#endif
