/* Texts that each program carries in its own string table (not in the
   localized resource library, which may be the thing that is missing). */
#pragma once

#define ENGB_TEXT_NO_LANGUAGE_RESOURCES "Unable to load language specific resources."
