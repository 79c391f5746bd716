/*
 * Defines the single online flag shared by the header's users.
 */
#include "data/online_state.h"

std::atomic<bool> g_online{true};
