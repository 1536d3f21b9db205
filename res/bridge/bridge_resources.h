/* Engbridge.exe's own resources. */
#pragma once

#define IDI_ENGBRIDGE 101
#define IDS_ENGBRIDGE_NO_LANGUAGE_RESOURCES 103
