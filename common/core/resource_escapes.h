// Escapes in the localized strings of the resource library.
//
// A character can be written as "[97" followed by its UTF-16 code in decimal
// and "]": the percent sign of a FormatMessage insert is "[9737]", so "%1"
// is written "[9737]1" or "[9737] [9749]" (the blank between two escapes is
// dropped). This keeps inserts out of the way of translation tools.
#pragma once

// Replaces every escape in text, in place, by its character and returns how
// many were replaced. An occurrence of "[97" whose number is not between 1
// and 65535, or that has no "]" after it, stays as it is and is not counted.
int DecodeResourceEscapes(wchar_t* text);
