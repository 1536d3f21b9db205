// Plain types of the policy database interface that carry no Windows
// dependency, so platform-free code can use them too.
#pragma once

// A calendar date and time in UTC: year (1970-9999), month 1-12, day of the
// month, hour 0-23, minute 0-59, second 0-59.
struct SIMPLE_DATETIME {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
