// Whether the loopback server checks the processes that connect to it: never
// on Windows XP, Server 2003 and Vista (no usable trust check there),
// otherwise the policy's client-verification flag, and on when no policy can
// be read.
#pragma once

bool EvaluateClientCheck();
