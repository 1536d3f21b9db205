// Supplies the log tag that other sources link to; without extern this const would be internal.
extern const char kLogProgramTag[] = "TEST > ";
