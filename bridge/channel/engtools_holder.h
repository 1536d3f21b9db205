// The antivirus product's utility library (Engtools.dll next to the service
// executable), which decides whether an image file is one of the product's
// own. Its component is set up on first use and kept for the life of the
// process; a failed set-up is retried at the next check.
#pragma once

// True when the library is usable and its checker accepts the image path.
bool TrustedByAntivirus(const wchar_t* imagePath);
