/* The product version, shared by the programs' code and resources. */
#pragma once

#define ENGB_VERSION_MAJOR 4
#define ENGB_VERSION_MINOR 19
#define ENGB_VERSION_BUILD 360
#define ENGB_VERSION_TEXT "4.19.360"
