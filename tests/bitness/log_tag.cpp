/*
 * Tags log lines with the bitness of the writing build.
 */
#ifdef _WIN64
extern const char kLogProgramTag[] = "BITS64 > ";
#else
extern const char kLogProgramTag[] = "BITS32 > ";
#endif
