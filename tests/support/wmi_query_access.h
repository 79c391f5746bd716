#pragma once
// Lets a test run WmiQuery::InitSecurity as if in a fresh process: the
// set-up succeeds once per process, and a test batch is one process.
#include "foundation/wmi_query.h"

struct WmiQueryTestAccess {
  static void ForgetSecurity() { WmiQuery::s_securitySet = false; }
};
