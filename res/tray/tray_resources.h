/* Deskwatch.exe's own resources. */
#pragma once

#define IDI_DESKWATCH 131
#define IDS_DESKWATCH_NO_LANGUAGE_RESOURCES 132
